#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "time/Civil.h"
#include "widget/Crew.h"

// The file of ours that the subscribed calendar reads: the feed for the default span, kept in the
// user's data folder and rewritten as the days move on. The file says itself which crew it holds
// (its calendar's name), so that a refresh needs nothing else to go by.
namespace vork::host {

// $XDG_DATA_HOME/VORKWidget/calendar/vork.ics (~/.local/share when XDG_DATA_HOME is unset or
// relative); an error when neither it nor HOME says where that is.
Result<std::filesystem::path> subscribedFeedFile();

// What a feed file says of itself.
struct FeedSummary {
  std::optional<widget::Crew> crew;     // the crew its name names; nothing: every day's crew
  std::optional<cal::CivilDate> first;  // the first and last day of its events; nothing without any
  std::optional<cal::CivilDate> last;
  int events = 0;
};

// Read from a feed's text; nothing when it is no calendar that writeCalendarFeed writes (another
// PRODID, or a name that is no calendarName).
std::optional<FeedSummary> readFeedSummary(std::string_view text);

// The file at `file`: nothing when there is none. An error, with nothing opened, when something
// else stands at its name: a symbolic link (never followed: the file is the widget's own, and a
// rewrite through a link would land on a file of someone else's), a folder, a FIFO, a device; or
// a file too large to be a feed of the default span.
Result<std::optional<std::string>> readSubscribedFeed(const std::filesystem::path& file);

// Makes or replaces `file` with `text` atomically (see writeFileAtomically), making its folders;
// the same refusals as readSubscribedFeed.
Result<> writeSubscribedFeed(const std::filesystem::path& file, std::string_view text);

// Removes `file` (a link at its name is removed, never what it leads to) and its folder when that
// is left empty; false when there was none. Anything else at its name is left, and the error says so.
Result<bool> removeSubscribedFeed(const std::filesystem::path& file);

}  // namespace vork::host
