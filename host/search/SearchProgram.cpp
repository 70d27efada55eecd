#include "host/search/SearchProgram.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

#include "base/Options.h"
#include "base/OwnProgram.h"
#include "host/search/SearchService.h"
#include "time/MomentArg.h"

namespace vork::host {
namespace {

constexpr std::string_view kProgramName = "VORKWidgetSearch";
constexpr const char* kUsage =
    "Usage: VORKWidgetSearch [--icons FOLDER] [--idle SECONDS] [--at MOMENT]\n"
    "GNOME Shell's search provider for the rotation's days; the session bus starts it.\n";

// An hour: an idle time longer than that is a typing mistake.
constexpr int kLongestIdle = 3600;

Result<std::chrono::seconds> secondsArg(std::string_view text) {
  int seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || seconds < 1 || seconds > kLongestIdle)
    return fail(Error::usage("--idle takes a number of seconds from 1 to " + std::to_string(kLongestIdle) + ", not '" +
                             std::string(text) + "'"));
  return std::chrono::seconds(seconds);
}

Result<> run(const ShiftProvider& provider, std::span<const std::string_view> args) {
  SearchSetup setup{.provider = provider};
  std::optional<vork::cal::Moment> start;
  OptionReader options(kProgramName, args);
  while (options.next()) {
    if (options.is("--icons"))
      setup.icons = std::filesystem::absolute(std::string(TRY(options.value())));
    else if (options.is("--idle"))
      setup.idle = TRY(secondsArg(TRY(options.value())));
    else if (options.is("--at"))
      start = TRY(vork::cal::momentArg(TRY(options.value())));
    else
      return fail(options.unknown());
  }
  // A clock that starts at --at and runs on, as a surface started --at runs.
  if (start) setup.provider = provider.offsetBy(*start - provider.now());
  // Without its own file, no build's VORK is looked for beside it: the installed entry is opened.
  setup.program = ownProgramFile().value_or(std::filesystem::path());
  return serveSearch(setup);
}

}  // namespace

int runSearchProgram(const ShiftProvider& provider, int argc, char** argv) {
  const std::vector<std::string_view> args = argumentsOf(argc, argv);
  if (asksForHelp(args)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const auto done = run(provider, args);
  return done ? 0 : reportError(kProgramName, done.error());
}

}  // namespace vork::host
