/*
 * Finds, reads, replaces and removes the one calendar file, and works out from a feed's text which
 * crew and days it holds. Reading and writing first pass the name through regularOrMissing, so a
 * link or folder there is refused before anything is opened or replaced. Removal makes its own
 * check because it accepts a link. readFeedSummary touches no file: a caller reads the text first,
 * then hands it over.
 */
#include "host/calendar/subscribe/SubscribedFeed.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "base/AtomicFile.h"
#include "base/UserFile.h"
#include "base/XdgDirs.h"
#include "host/calendar/CalendarFeed.h"

namespace vork::host {
namespace {

namespace fs = std::filesystem;

// A feed of the default span is some hundreds of kilobytes; anything far larger is not ours.
constexpr std::size_t kMaxFeedBytes = 16 * 1024 * 1024;

constexpr std::string_view kProdId = "PRODID:-//vork.mirtal//VORKWidget//ZH";
constexpr std::string_view kName = "X-WR-CALNAME:";
constexpr std::string_view kStart = "DTSTART;VALUE=DATE:";
constexpr std::string_view kEventStart = "BEGIN:VEVENT";

// YYYYMMDD, as the feed writes a date value.
std::optional<cal::CivilDate> basicDate(std::string_view text) {
  // The digit check comes first because the parsing below ignores from_chars's result; with eight
  // digits each piece is sure to parse.
  if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const auto number = [&](std::size_t at, std::size_t length) {
    int n = 0;
    std::from_chars(text.data() + at, text.data() + at + length, n);
    return n;
  };
  const cal::CivilDate date{number(0, 4), number(4, 2), number(6, 2)};
  // Converting to a day count and back gives a real date unchanged; 20250230 comes back as another
  // date and is refused.
  if (cal::civilFromDays(cal::daysFromCivil(date)) != date) return std::nullopt;  // no such day
  return date;
}

// What stands at `file` without following a link: an error for anything but a regular file.
Result<bool> regularOrMissing(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) {
    // A missing parent folder also gives ENOENT, so a first subscription counts as a missing file,
    // not a failure.
    if (errno == ENOENT) return false;
    return fail(Error::system("cannot look at " + file.string()));
  }
  if (S_ISLNK(st.st_mode))
    return fail(Error::failure(file.string() + " is a symbolic link",
                               "the calendar's file is the widget's own: remove the link and subscribe again"));
  if (!S_ISREG(st.st_mode))
    return fail(Error::failure(file.string() + " is not a regular file", "remove it and subscribe again"));
  return true;
}

}  // namespace

Result<fs::path> subscribedFeedFile() {
  const auto data = xdgBaseFolder(XdgBase::data);
  if (!data) return fail(Error::usage("neither XDG_DATA_HOME nor HOME says where the calendar's file goes"));
  return *data / "VORKWidget" / "calendar" / "vork.ics";
}

std::optional<FeedSummary> readFeedSummary(std::string_view text) {
  FeedSummary summary;
  bool ours = false;
  bool named = false;
  std::size_t start = 0;
  while (start < text.size()) {
    // Without a final newline find returns npos; min cuts that to the text's end, so the last line
    // is still read and the loop then stops.
    std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    // The comparisons below are exact, so the CR of a CRLF line ending has to go first.
    if (line.ends_with('\r')) line.remove_suffix(1);
    start = end + 1;
    if (line == kProdId) {
      ours = true;
    } else if (line.starts_with(kName)) {
      const std::string_view name = line.substr(kName.size());
      // The name without a crew is valid too: it sets named and leaves summary.crew empty.
      named = name == calendarName(std::nullopt);
      for (const widget::Crew crew : widget::kCrews) {
        if (name != calendarName(crew)) continue;
        summary.crew = crew;
        named = true;
      }
    } else if (line == kEventStart) {
      ++summary.events;
    } else if (line.starts_with(kStart)) {
      const auto day = basicDate(line.substr(kStart.size()));
      // One bad start date rejects the whole text instead of giving a shorter span.
      if (!day) return std::nullopt;
      // Starts of 20250101, 20250102 and 20250103 give first = 1 January and last = 3 January.
      // Both are set together, so a caller that finds first may read last.
      if (!summary.first) summary.first = day;
      summary.last = day;  // the feed writes its days in order
    }
  }
  if (!ours || !named) return std::nullopt;
  return summary;
}

Result<std::optional<std::string>> readSubscribedFeed(const fs::path& file) {
  if (!TRY(regularOrMissing(file))) return std::nullopt;
  return readUserFile(file, kMaxFeedBytes);
}

Result<> writeSubscribedFeed(const fs::path& file, std::string_view text) {
  // Only the error matters here: a missing file and a regular one may both be written.
  TRY(regularOrMissing(file));
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return fail(Error::failure("cannot create " + file.parent_path().string(), ec.message()));
  return writeFileAtomically(file, text);
}

Result<bool> removeSubscribedFeed(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    return fail(Error::system("cannot look at " + file.string()));
  }
  // A link passes, unlike in regularOrMissing, since fs::remove deletes the link itself.
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
    return fail(Error::failure(file.string() + " is not a regular file", "it is left as it is"));
  std::error_code ec;
  fs::remove(file, ec);
  if (ec) return fail(Error::failure("cannot remove " + file.string(), ec.message()));
  fs::remove(file.parent_path(), ec);  // only when empty; a folder with files of the user's stays
  return true;
}

}  // namespace vork::host
