#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "host/autostart/Autostart.h"
#include "host/remind/ReminderUnits.h"
#include "host/status/DownloadRecord.h"
#include "host/status/SurfaceRecord.h"
#include "widget/LunarSource.h"

// What `VORKWidget status` tells: each fact read from where the part that knows it keeps it, by
// reading files only, so that nothing it asks can hang or change anything.
namespace vork::host {

struct AutostartFacts {
  std::filesystem::path file;  // empty when no home says where it is
  Result<Autostart> state;
};

struct RunningCard {
  std::string display;       // "wayland-0", "x11-:0" (see cardDisplayKey)
  std::optional<pid_t> pid;  // none while it has only just taken the file
};

struct Status {
  std::string site;  // the lunar source's origin
  // The month in the month cache: nothing when none is cached; an error when the store cannot
  // be read.
  Result<std::optional<std::string>> cachedMonth;
  std::optional<std::filesystem::path> downloadFile;  // nothing without a state folder
  Result<std::optional<DownloadRecord>> downloads;
  std::filesystem::path surfaceFolder;  // empty without a runtime folder: which surfaces run is unknown
  SurfaceRecords surfaces;
  // The desktop cards that hold their display's instance file, whoever started them.
  std::vector<RunningCard> cards;
  Result<std::optional<ReminderSetting>> reminder;
  AutostartFacts autostartCard;
  AutostartFacts autostartTray;
};

// Everything, read now from this user's folders, for the widget whose lunar source is `source`.
Status gatherStatus(const ShiftData::LunarSource& source);

// The month in the store of `suiteName` (or, when that store was never made, in the process's own
// store, as the widget falls back to), read without making either.
Result<std::optional<std::string>> cachedMonth(std::string_view suiteName);

}  // namespace vork::host
