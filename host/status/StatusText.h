#pragma once

#include <string>

#include "host/status/Status.h"
#include "time/Moment.h"

// The status as people read it and as scripts read it: the same facts in both.
namespace vork::host {

// One fact per line, a label column and its value: times in Asia/Shanghai with the zone named,
// text from outside (a reason, a path, the site) made one plain line.
std::string statusText(const Status& status);

// One JSON object, its members always present (null when there is nothing), times in UTC:
//   site, monthCache {month, reason}, lastStored {month, at}, lastFailedDownload {month, at, reason},
//   downloadRecord {file, reason}, surfaces {folder, running [...], stale [...], unreadable [...]},
//   desktopCards [{display, pid}], reminder {state, crew, time, reason}, autostart {card, tray}.
std::string statusJson(const Status& status);

// "2027-01-05 06:21:58 Asia/Shanghai".
std::string shanghaiTimeText(vork::cal::Moment m);

}  // namespace vork::host
