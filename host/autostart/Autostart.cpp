#include "host/autostart/Autostart.h"

#include <cstdlib>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "base/AtomicFile.h"
#include "base/Options.h"
#include "base/UserFile.h"
#include "base/XdgDirs.h"

namespace vork::host {
namespace {

constexpr std::string_view kCardEntryName = "vork.mirtal.VORKWidget.desktop";
constexpr std::string_view kTrayEntryName = "vork.mirtal.VORKWidget.Tray.desktop";

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

}  // namespace

std::filesystem::path autostartFile(Startable what) {
  const auto config = xdgBaseFolder(XdgBase::config);
  if (!config) return {};
  return *config / "autostart" / (what == Startable::card ? kCardEntryName : kTrayEntryName);
}

std::string execArgument(std::string_view argument) {
  // An argument with any of these must be quoted; inside the quotes, four of them take a backslash.
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  constexpr std::string_view kEscapedInQuotes = "\"`$\\";
  std::string quoted;
  if (argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos) {
    quoted = '"';
    for (const char c : argument) {
      if (kEscapedInQuotes.find(c) != std::string_view::npos) quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  } else {
    quoted = argument;
  }
  // Then the escapes of every string value, and '%', which would start a field code.
  std::string out;
  for (const char c : quoted) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '%':
        out += "%%";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string autostartEntry(const ShiftWidget::Configuration& config, const std::filesystem::path& program,
                           Startable what) {
  // NoDisplay: the entry starts the card or the tray at login; the menu has the installed ones.
  std::string entry = "[Desktop Entry]\nType=Application\n";
  switch (what) {
    case Startable::card:
      entry += "Name=" + config.displayName + "\n";
      entry += "Comment=" + config.description + "\n";
      entry += "Exec=" + execArgument(program.string()) + " show --family small --desktop\n";
      break;
    case Startable::tray:
      entry += "Name=" + config.displayName + " 托盘\n";
      entry += "Comment=" + config.description + "（托盘）\n";
      entry += "Exec=" + execArgument(program.string()) + " tray\n";
      break;
  }
  entry += "Terminal=false\nNoDisplay=true\n";
  // The card names itself by the installed entry's id, in its X11 class.
  entry += "StartupWMClass=vork.mirtal.VORKWidget\n";
  return entry;
}

Result<Autostart> autostartState(const std::filesystem::path& file) {
  const std::optional<std::string> text = TRY(readUserFile(file));
  if (!text) return Autostart::off;
  // Hidden counts only in the [Desktop Entry] group, where the autostart rules look for it.
  bool inEntry = false;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);) {
    const std::string_view l = trimmed(line);
    if (l.starts_with('[')) {
      inEntry = l == "[Desktop Entry]";
      continue;
    }
    const auto equals = l.find('=');
    if (!inEntry || equals == std::string_view::npos) continue;
    if (trimmed(l.substr(0, equals)) == "Hidden" && trimmed(l.substr(equals + 1)) == "true") return Autostart::off;
  }
  return Autostart::on;
}

}  // namespace vork::host
