#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/Error.h"

// The rotation as a calendar of evolution-data-server (EDS): one source of ours in the user's
// source registry, backed by an iCalendar file that the widget writes and keeps current, and read
// only in the calendar apps. Everything here goes through EDS's own library (the source registry
// and libecal); nothing writes EDS's folders by hand. Each call below takes 25 s at most, however
// EDS fares starting (it is started on demand by D-Bus activation, a fraction of a second here),
// and then fails saying that EDS did not answer in time.
namespace vork::host::eds {

// The UID of our source in the registry: one source, whatever its crew, so that subscribing again
// changes it in place.
inline constexpr std::string_view kSourceUid = "vork-mirtal-rotation";

// What the source shows and where its events are read from.
struct SourceSetting {
  std::string displayName;     // "VORK 班次", or "VORK 乙班" for one crew's days
  std::filesystem::path file;  // the iCalendar file, absolute
};

enum class SourceChange { created, updated };

// Creates our source, or brings an existing one to `setting` (its name and file), then makes the
// calendar factory read the file again (see reloadSource). `setting.file` must be a regular file
// (a symlink in its place is refused). An error when EDS is not on the session bus (its message
// says so in one line: "evolution-data-server is not running on the session bus and cannot be
// started: ..."), or when the registry refuses.
Result<SourceChange> saveSource(const SourceSetting& setting);

// Asks the calendar factory of an existing source of ours to read its file again (after the file
// was rewritten), and waits until it has; nothing when no source of ours is there. The factory
// goes by the file's modification time in whole seconds: this stamps the file with a later second,
// waiting for it to come when the file was written within the current one (under a second).
Result<> reloadSource();

// Removes our source from the registry; false when none was there.
Result<bool> removeSource();

// What the registry says of our source; nothing when it has none.
struct SourceState {
  std::string displayName;
  std::filesystem::path file;
  bool enabled = false;
  bool readOnly = false;  // as the calendar apps see it (the backend's own word)
  int events = 0;         // events the calendar factory reads from the file now
};
Result<std::optional<SourceState>> sourceState();

}  // namespace vork::host::eds
