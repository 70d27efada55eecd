/*
 * Builds the text of the reminder's systemd service and timer, reads such text back, and replaces
 * a service file that an older version wrote. The crew and the time are recovered from the timer,
 * the program's path from the service's ExecStart= line. An upgrade reads both files, lets
 * upgradedServiceUnit decide on their texts, and writes the service only when that returns a new
 * one. The readers match the exact prefixes and option words that the writers put down, so the two
 * sides have to change together.
 */
#include "host/remind/ReminderUnits.h"

#include <algorithm>
#include <filesystem>

#include "base/AtomicFile.h"
#include "base/OutsideText.h"
#include "base/UserFile.h"
#include "base/XdgDirs.h"
#include "widget/LunarDocument.h"

namespace vork::host {
namespace {

constexpr std::string_view kCrewComment = "# crew: ";
constexpr std::string_view kOnCalendar = "OnCalendar=*-*-* ";
// reminderServiceUnit spells this prefix out itself, so a change here has to be made there too, or
// lineAfter no longer finds the line.
constexpr std::string_view kExecStart = "ExecStart=";

// The line of `text` that starts with `key`, without the key.
std::optional<std::string_view> lineAfter(std::string_view text, std::string_view key) {
  std::size_t start = 0;
  while (start < text.size()) {
    // Without a final newline, find gives npos and min turns it into the text's size. The last
    // line is then still examined, and start moves past the end, which stops the loop.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    if (line.starts_with(key)) return line.substr(key.size());
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

// For example, a%b$c becomes "a%%b$$c" as an argument but "a%%b$c" as the executable.
std::string quotedForSystemd(std::string_view text, ExecWord word) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '%') {
      out += "%%";
    } else if (c == '$' && word == ExecWord::argument) {
      out += "$$";
    } else if ((c == '"' || c == '\\') && word == ExecWord::argument) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + '"';
}

Result<> checkUnitProgram(std::string_view program) {
  const bool unsafe = std::any_of(program.begin(), program.end(), [](char c) {
    // Where char is signed, the bytes of a non-ASCII UTF-8 path are negative and would pass for
    // control characters below 0x20; the cast keeps such paths acceptable.
    const auto u = static_cast<unsigned char>(c);
    return c == '"' || c == '\'' || c == '\\' || u < 0x20 || u == 0x7f;
  });
  // The path as the message shows it: control characters written out, so that it stays one line.
  const std::string shown = sanitized(program, TextUse::quotedLine);
  if (unsafe)
    return fail(
        Error::failure("systemd cannot start a program whose path holds a quote, a backslash or a control character",
                       shown + " (install or copy the widget elsewhere)"));
  if (!ShiftData::isValidUTF8(program))
    return fail(Error::failure("systemd cannot start a program whose path is not UTF-8", shown));
  return {};
}

std::string reminderServiceUnit(std::string_view program, widget::Crew crew, ReminderTime time) {
  return "[Unit]\n"
         "Description=VORK: reminder the evening before " +
         std::string(widget::crewText(crew)) +
         "'s shift\n"
         "\n"
         "[Service]\n"
         "Type=oneshot\n"
         "ExecStart=" +
         quotedForSystemd(program, ExecWord::executable) + " remind --crew " +
         quotedForSystemd(widget::crewText(crew), ExecWord::argument) + " --time " + formatReminderTime(time) + "\n";
}

std::string reminderTimerUnit(widget::Crew crew, ReminderTime time) {
  // systemd skips a line that starts with #, so the crew can be kept here for
  // readReminderTimerUnit, which does not look at the Description.
  return std::string(kCrewComment) + std::string(widget::crewText(crew)) +
         "\n"
         "[Unit]\n"
         "Description=VORK: the reminder before " +
         std::string(widget::crewText(crew)) +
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
  std::optional<widget::Crew> crew;
  ReminderTime time;
  bool haveTime = false;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    if (line.starts_with(kCrewComment)) {
      crew = widget::crewOf(line.substr(kCrewComment.size()));
    } else if (line.starts_with(kOnCalendar)) {
      // Five characters are the HH:MM part: "20:00:00 Asia/Shanghai" gives "20:00". A time that
      // does not parse leaves haveTime as it was, so a timer with no other time line yields
      // nothing.
      if (const auto t = reminderTimeArg(line.substr(kOnCalendar.size(), 5))) {
        time = *t;
        haveTime = true;
      }
    }
    start = end + 1;
  }
  if (!crew || !haveTime) return std::nullopt;
  return ReminderSetting{*crew, time};
}

Result<std::filesystem::path> reminderUnitFolder() {
  const auto config = xdgBaseFolder(XdgBase::config);
  if (!config) return fail(Error::usage("neither XDG_CONFIG_HOME nor HOME says where the user's units go"));
  return *config / "systemd" / "user";
}

Result<std::optional<ReminderSetting>> installedReminder() {
  const auto folder = reminderUnitFolder();
  // With no folder to look in, no timer can be installed, so this is an empty answer and not an
  // error.
  if (!folder) return std::nullopt;
  const auto text = TRY(readUserFile(*folder / kReminderTimer));
  if (!text) return std::nullopt;
  return readReminderTimerUnit(*text);
}

std::optional<std::string> serviceUnitProgram(std::string_view text) {
  const auto exec = lineAfter(text, kExecStart);
  if (!exec || exec->empty()) return std::nullopt;
  if (exec->front() != '"') return std::string(exec->substr(0, exec->find(' ')));
  // Quoted: every version wrote "%%" for a percent sign; older ones also "$$", "\\" and "\"".
  std::string program;
  for (std::size_t i = 1; i < exec->size(); ++i) {
    const char c = (*exec)[i];
    const char next = i + 1 < exec->size() ? (*exec)[i + 1] : '\0';
    if (c == '"') return program;
    // A backslash yields whatever follows it, while % and $ collapse only when doubled: a%%b reads
    // as a%b, and a lone $ stays. On the last character next is '\0', so only a backslash can get
    // to the nullopt below.
    if (c == '\\' || ((c == '%' || c == '$') && next == c)) {
      if (i + 1 == exec->size()) return std::nullopt;
      program += next;
      ++i;
    } else {
      program += c;
    }
  }
  return std::nullopt;  // no closing quote
}

std::optional<std::string> upgradedServiceUnit(std::string_view service, const ReminderSetting& timer,
                                               std::string_view ownProgram) {
  const auto exec = lineAfter(service, kExecStart);
  if (!exec || exec->find(" remind --crew ") == std::string_view::npos) return std::nullopt;
  if (exec->find(" --time ") != std::string_view::npos) return std::nullopt;
  const auto old = serviceUnitProgram(service);
  std::error_code ec;
  // The old path is kept only if it was readable, passes the check and names a regular file. With
  // ec given, a failed lookup counts as not there instead of throwing.
  const bool keep = old && checkUnitProgram(*old) && std::filesystem::is_regular_file(*old, ec);
  if (!keep && !checkUnitProgram(ownProgram)) return std::nullopt;  // nothing better to write
  return reminderServiceUnit(keep ? std::string_view(*old) : ownProgram, timer.crew, timer.time);
}

Result<bool> upgradeReminderService(std::string_view ownProgram) {
  const auto folder = TRY(reminderUnitFolder());
  const auto timer = TRY(installedReminder());
  const auto service = TRY(readUserFile(folder / kReminderService));
  // Both files are needed: the timer supplies the crew and time, the service the program to keep.
  if (!timer || !service) return false;
  const auto upgraded = upgradedServiceUnit(*service, *timer, ownProgram);
  if (!upgraded) return false;
  TRY(writeFileAtomically(folder / kReminderService, *upgraded));
  return true;
}

}  // namespace vork::host
