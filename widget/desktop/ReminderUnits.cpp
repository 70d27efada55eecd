/*
 * Writes the text of the service and timer units, and reads a timer's text back into the crew and
 * time it was made from. The writer and the reader share two line prefixes, so changing either one
 * makes timers already written unreadable. Times pass through the same five-character HH:MM form
 * in both directions.
 */
#include "widget/desktop/ReminderUnits.h"

#include "calendar/MomentText.h"

namespace vork::widget {
namespace {

// A path as one word of an ExecStart= line: in double quotes, with what systemd would otherwise
// read as a quote, an escape, a specifier (%) or a variable ($) taken literally.
std::string quotedForSystemd(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '%':
        out += "%%";
        break;
      case '$':
        out += "$$";
        break;
      default:
        out += c;
    }
  }
  return out + '"';
}

constexpr std::string_view kCrewComment = "# crew: ";
constexpr std::string_view kOnCalendar = "OnCalendar=*-*-* ";

}  // namespace

std::optional<ReminderTime> parseReminderTime(std::string_view text) {
  // The length check comes first, so the fixed indexes below stay inside the text; "8:00" fails
  // here.
  if (text.size() != 5 || text[2] != ':') return std::nullopt;
  for (const std::size_t i : {0u, 1u, 3u, 4u})
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  // "20:30" gives 2 * 10 + 0 = 20 and 3 * 10 + 0 = 30; "24:00" passes the digit test but fails the
  // range test below.
  const ReminderTime t{(text[0] - '0') * 10 + (text[1] - '0'), (text[3] - '0') * 10 + (text[4] - '0')};
  if (t.hour > 23 || t.minute > 59) return std::nullopt;
  return t;
}

std::string formatReminderTime(ReminderTime time) {
  std::string out;
  vork::cal::appendZeroPadded(out, time.hour, 2);
  out += ':';
  vork::cal::appendZeroPadded(out, time.minute, 2);
  return out;
}

std::string reminderServiceUnit(std::string_view program, std::string_view crew) {
  return "[Unit]\n"
         "Description=VORK: reminder the evening before " +
         std::string(crew) +
         "'s shift\n"
         "\n"
         "[Service]\n"
         "Type=oneshot\n"
         "ExecStart=" +
         quotedForSystemd(program) + " remind --crew " + std::string(crew) + "\n";
}

std::string reminderTimerUnit(std::string_view crew, ReminderTime time) {
  // systemd skips lines starting with #, so the crew can travel in the unit itself for
  // readReminderTimerUnit to find.
  return std::string(kCrewComment) + std::string(crew) +
         "\n"
         "[Unit]\n"
         "Description=VORK: the reminder before " +
         std::string(crew) +
         "'s shift, daily in Shanghai time\n"
         "\n"
         "[Timer]\n" +
         std::string(kOnCalendar) + formatReminderTime(time) +
         ":00 Asia/Shanghai\n"
         "Persistent=true\n"
         "\n"
         "[Install]\n"
         "WantedBy=timers.target\n";
}

std::optional<ReminderSetting> readReminderTimerUnit(std::string_view text) {
  ReminderSetting setting;
  bool haveCrew = false;
  bool haveTime = false;
  std::size_t start = 0;
  while (start < text.size()) {
    // A last line without a newline ends at the text's size; start then moves past it and the loop
    // stops.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    if (line.starts_with(kCrewComment)) {
      setting.crew = std::string(line.substr(kCrewComment.size()));
      haveCrew = true;
    } else if (line.starts_with(kOnCalendar)) {
      // Takes just the HH:MM after the prefix and ignores the seconds and zone. A malformed time
      // leaves the setting as it was, and if several lines match, the last valid one wins.
      if (const auto t = parseReminderTime(line.substr(kOnCalendar.size(), 5))) {
        setting.time = *t;
        haveTime = true;
      }
    }
    start = end + 1;
  }
  // The default 20:00 must not pass for a time that was read, so both flags are required.
  if (!haveCrew || !haveTime) return std::nullopt;
  return setting;
}

}  // namespace vork::widget
