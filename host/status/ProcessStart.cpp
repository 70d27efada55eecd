/*
 * Reads process and boot times out of /proc. processStartTicks hands the stat line to
 * startTicksInStat, which counts fields up to the start time; startMoment adds such ticks to the
 * boot time to get a wall-clock moment.
 */
#include "host/status/ProcessStart.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "base/UserFile.h"

namespace vork::host {
namespace {

// Takes digits up to the very end: empty text, "12x", a sign or a value past 64 bits gives
// nothing.
std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::uint64_t> startTicksInStat(std::string_view statText) {
  const auto close = statText.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = statText.substr(close + 1);
  // Field 3 (the state) is the first after the name; the start time is field 22.
  for (int field = 3;; ++field) {
    const auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    rest = rest.substr(start);
    // A newline is not skipped as a space is, so on a line that ends early the later fields come
    // out empty, and number() refuses the empty field 22.
    const auto end = std::min(rest.find_first_of(" \n"), rest.size());
    if (field == 22) return number(rest.substr(0, end));
    rest = rest.substr(end);
  }
}

Result<std::optional<std::uint64_t>> processStartTicks(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  const std::string file = "/proc/" + std::to_string(pid) + "/stat";
  // /proc's files say they hold nothing (st_size 0) but are regular: readUserFile reads them.
  const auto text = readUserFile(file);
  if (!text) return fail(text.error());
  if (!*text) return std::nullopt;
  const auto ticks = startTicksInStat(**text);
  if (!ticks) return fail(Error::failure("cannot read " + file, "it holds no start time"));
  return ticks;
}

Result<vork::cal::Moment> startMoment(std::uint64_t ticks) {
  const auto stat = TRY(readUserFile("/proc/stat", 1024 * 1024));
  const std::string text = stat.value_or("");
  // The leading newline ties the match to the start of a line; the pattern's 7 characters are
  // skipped below.
  const auto at = text.find("\nbtime ");
  const long perSecond = ::sysconf(_SC_CLK_TCK);
  if (at == std::string_view::npos || perSecond <= 0)
    return fail(Error::failure("cannot read /proc/stat", "it holds no boot time"));
  const std::string_view rest = std::string_view(text).substr(at + 7);
  const auto boot = number(rest.substr(0, rest.find('\n')));
  if (!boot) return fail(Error::failure("cannot read /proc/stat", "it holds no boot time"));
  // Multiplying before dividing keeps the fraction of a second: at 100 ticks a second, 12345 ticks
  // give 123450 ms, where dividing first would give 123000.
  const auto millis = static_cast<std::int64_t>(*boot) * 1000 +
                      static_cast<std::int64_t>(ticks * 1000 / static_cast<std::uint64_t>(perSecond));
  return vork::cal::momentFromUnixMillis(millis);
}

}  // namespace vork::host
