/*
 * Renders one gathered Status in two ways: statusText as aligned lines for a reader, statusJson as
 * a single line of JSON. Both go through the facts in the same order and keep "unknown" apart from
 * "none": the text says "cannot tell" and why, the JSON gives null, with a reason where an error
 * carried one. Text from outside passes plain() or quoted() before it reaches line(), while the
 * JSON keeps it as it came and leaves the escaping to the dump. Times are Shanghai wall time in
 * the text and UTC in the JSON.
 */
#include "host/status/StatusText.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "base/OutsideText.h"
#include "time/Civil.h"
#include "time/MomentText.h"
#include "widget/Crew.h"
#include "widget/ShiftData.h"

namespace vork::host {
namespace {

using Json = nlohmann::ordered_json;
using vork::cal::Moment;

// "unreadable record" fills all 17 characters, so line() falls back to a single space and that
// value starts one column later than those of shorter labels.
constexpr std::size_t kLabelWidth = 17;
// The order in which the text lists the kinds. A running record of a kind missing here would get
// no line, though the JSON would still hold it.
constexpr Surface kSurfaces[] = {Surface::bar, Surface::tray, Surface::card};

std::string plain(std::string_view text) { return sanitized(text, TextUse::plainLine); }
// An error's message says what it was given: controls are written out, not dropped.
std::string quoted(const Error& error) { return sanitized(error.message(), TextUse::quotedLine); }

void line(std::string& out, std::string_view label, std::string_view value) {
  out += label;
  out.append(label.size() < kLabelWidth ? kLabelWidth - label.size() : 1, ' ');
  out += value;
  out += '\n';
}

std::string cannotTell(const Error& error) { return "cannot tell: " + quoted(error); }

std::string timeJson(Moment m) { return vork::cal::formatMomentUTC(m); }

// The message goes in as it is: the dump escapes control characters and replaces bytes that are no
// UTF-8.
Json reasonJson(const Error& error) { return error.message(); }

std::string autostartText(const AutostartFacts& a) {
  if (!a.state) return cannotTell(a.state.error());
  switch (*a.state) {
    case Autostart::on:
      return "on (" + plain(a.file.string()) + ")";
    case Autostart::off:
      return "off";
  }
  return "off";
}

// One of state and reason is filled and the other null: the state when it could be read, the
// reason when it could not.
Json autostartJson(const AutostartFacts& a) {
  Json j = {{"state", nullptr}, {"file", a.file.empty() ? Json() : Json(a.file.string())}, {"reason", nullptr}};
  if (!a.state)
    j["reason"] = reasonJson(a.state.error());
  else
    j["state"] = *a.state == Autostart::on ? "on" : "off";
  return j;
}

Json surfaceJson(const FoundRecord& r) {
  // Stays null when no failure was noted, so the lastFailure key is there either way.
  Json failure;
  if (const auto& f = r.facts.lastFailure)
    failure = {{"at", timeJson(f->at)},
               {"reason", f->reason},
               {"recoveredAt", f->recoveredAt ? Json(timeJson(*f->recoveredAt)) : Json()}};
  return {{"surface", surfaceName(r.facts.surface)},
          {"pid", r.facts.pid},
          {"since", timeJson(r.facts.since)},
          {"file", r.file.string()},
          {"lastFailure", failure}};
}

}  // namespace

std::string shanghaiTimeText(Moment m) {
  // The moment is moved by the zone's offset and then split as if it were UTC. With an offset of
  // eight hours, 2026-12-31T16:00:03Z comes out as 2027-01-01 00:00:03.
  const Moment wall = m + ShiftData::cn().offsetAt(m);
  const std::int64_t ms = vork::cal::unixMillis(wall);
  // Rounding down keeps the time of day from going negative before 1970: -1 ms is day -1 and,
  // after the division by 1000, second 86399, so 23:59:59.
  const std::int64_t days = vork::cal::floorDiv(ms, vork::cal::kMillisPerDay);
  const std::int64_t seconds = (ms - days * vork::cal::kMillisPerDay) / 1000;
  std::string out = vork::cal::formatCivilDate(vork::cal::civilFromDays(days));
  out += ' ';
  vork::cal::appendZeroPadded(out, seconds / 3600, 2);
  out += ':';
  vork::cal::appendZeroPadded(out, seconds / 60 % 60, 2);
  out += ':';
  vork::cal::appendZeroPadded(out, seconds % 60, 2);
  return out + " Asia/Shanghai";
}

std::string statusText(const Status& s) {
  std::string out;
  line(out, "site", s.site.empty() ? "none (the lunar label is never downloaded)" : plain(s.site));

  if (!s.cachedMonth)
    line(out, "month cache", cannotTell(s.cachedMonth.error()));
  else
    line(out, "month cache", s.cachedMonth->has_value() ? plain(**s.cachedMonth) : "none");

  if (!s.downloads) {
    line(out, "downloads", cannotTell(s.downloads.error()));
  } else {
    // No file reads like an empty record: both lines then say "none recorded".
    const DownloadRecord record = s.downloads->value_or(DownloadRecord{});
    if (const auto& stored = record.stored)
      line(out, "month stored", plain(stored->month) + " at " + shanghaiTimeText(stored->at));
    else
      line(out, "month stored", "none recorded");
    if (const auto& failed = record.failed)
      line(out, "download failed",
           plain(failed->month) + " at " + shanghaiTimeText(failed->at) + ": " + plain(failed->reason));
    else
      line(out, "download failed", "none recorded");
  }

  // Without a folder no record was looked for, so the empty lists must not come out as "not
  // running".
  if (s.surfaceFolder.empty()) {
    line(out, "surfaces", "cannot tell: there is no runtime folder (XDG_RUNTIME_DIR)");
  } else {
    for (const Surface kind : kSurfaces) {
      bool any = false;
      for (const auto& r : s.surfaces.running) {
        if (r.facts.surface != kind) continue;
        any = true;
        const std::string pid = "pid " + std::to_string(r.facts.pid);
        line(out, surfaceName(kind), pid + " since " + shanghaiTimeText(r.facts.since));
        // A failure keeps its line after the surface has recovered; the recovery is added below
        // it.
        if (const auto& f = r.facts.lastFailure) {
          line(out, std::string(surfaceName(kind)) + " failed",
               pid + " at " + shanghaiTimeText(f->at) + ": " + plain(f->reason));
          if (f->recoveredAt)
            line(out, std::string(surfaceName(kind)) + " recovered", pid + " at " + shanghaiTimeText(*f->recoveredAt));
        }
      }
      if (!any) line(out, surfaceName(kind), "not running");
    }
    for (const auto& r : s.surfaces.stale)
      line(out, "stale record",
           std::string(surfaceName(r.facts.surface)) + " pid " + std::to_string(r.facts.pid) + " since " +
               shanghaiTimeText(r.facts.since) + ": its process has ended");
    for (const auto& e : s.surfaces.unreadable) line(out, "unreadable record", quoted(e));
  }

  // The card list is also empty when the instance files have no folder, so the folder is tested
  // before the list.
  if (s.surfaceFolder.empty()) {
    line(out, "desktop card", "cannot tell: there is no runtime folder (XDG_RUNTIME_DIR)");
  } else {
    for (const auto& card : s.cards)
      line(out, "desktop card",
           (card.pid ? "pid " + std::to_string(*card.pid) : std::string("starting")) + " on " + plain(card.display));
    if (s.cards.empty()) line(out, "desktop card", "not running");
  }

  // Two layers: the outer tells whether the setting could be read, the inner whether there is one.
  // The outer is tested first because an error holds no setting to look into.
  if (!s.reminder)
    line(out, "reminder", cannotTell(s.reminder.error()));
  else if (!*s.reminder)
    line(out, "reminder", "off");
  else
    line(out, "reminder",
         plain(widget::crewText((*s.reminder)->crew)) + " at " + formatReminderTime((*s.reminder)->time) +
             " Asia/Shanghai");

  line(out, "autostart card", autostartText(s.autostartCard));
  line(out, "autostart tray", autostartText(s.autostartTray));
  return out;
}

std::string statusJson(const Status& s) {
  Json j;
  j["site"] = s.site;

  // The month is null both when none is cached and when the store could not be read; a reason that
  // is not null marks the second case.
  j["monthCache"] = {{"month", s.cachedMonth && *s.cachedMonth ? Json(**s.cachedMonth) : Json()},
                     {"reason", s.cachedMonth ? Json() : reasonJson(s.cachedMonth.error())}};

  // An unreadable record counts as empty here, which makes both members below null;
  // downloadRecord's reason tells that from a record with nothing in it.
  const DownloadRecord record = s.downloads ? s.downloads->value_or(DownloadRecord{}) : DownloadRecord{};
  j["lastStored"] = record.stored ? Json{{"month", record.stored->month}, {"at", timeJson(record.stored->at)}} : Json();
  j["lastFailedDownload"] = record.failed ? Json{{"month", record.failed->month},
                                                 {"at", timeJson(record.failed->at)},
                                                 {"reason", record.failed->reason}}
                                          : Json();
  j["downloadRecord"] = {{"file", s.downloadFile ? Json(s.downloadFile->string()) : Json()},
                         {"reason", s.downloads ? Json() : reasonJson(s.downloads.error())}};

  // The lists start as arrays so that empty ones print as [] and not null. A null folder means
  // that the surfaces are unknown, not that none runs.
  Json surfaces = {
      {"folder", nullptr}, {"running", Json::array()}, {"stale", Json::array()}, {"unreadable", Json::array()}};
  if (!s.surfaceFolder.empty()) {
    surfaces["folder"] = s.surfaceFolder.string();
    for (const auto& r : s.surfaces.running) surfaces["running"].push_back(surfaceJson(r));
    for (const auto& r : s.surfaces.stale) surfaces["stale"].push_back(surfaceJson(r));
    for (const auto& e : s.surfaces.unreadable) surfaces["unreadable"].push_back(reasonJson(e));
  }
  j["surfaces"] = surfaces;

  Json cards = Json::array();
  for (const auto& card : s.cards)
    cards.push_back({{"display", card.display}, {"pid", card.pid ? Json(*card.pid) : Json()}});
  j["desktopCards"] = cards;

  // Starts as "off" with all four keys in place. An error turns the state to null and fills the
  // reason; a setting turns it to "on" and fills crew and time.
  Json reminder = {{"state", "off"}, {"crew", nullptr}, {"time", nullptr}, {"reason", nullptr}};
  if (!s.reminder) {
    reminder["state"] = nullptr;
    reminder["reason"] = reasonJson(s.reminder.error());
  } else if (*s.reminder) {
    reminder["state"] = "on";
    reminder["crew"] = widget::crewText((*s.reminder)->crew);
    reminder["time"] = formatReminderTime((*s.reminder)->time);
  }
  j["reminder"] = reminder;

  j["autostart"] = {{"card", autostartJson(s.autostartCard)}, {"tray", autostartJson(s.autostartTray)}};
  // Messages and paths may hold bytes that are no UTF-8; the default handler would throw on them,
  // this one writes U+FFFD.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace vork::host
