#pragma once

#include <span>
#include <string>

// Lunar labels as a hostile or broken month document can hand them to every surface, with what a
// surface of one plain line and one of one line of Pango markup show of each (see
// base/OutsideText.h). The suites of the bar, the tray, the reminder, the command line and the card
// put each through their own formatter.
namespace vork::testing {

struct OutsideLabel {
  const char* what;  // the row's name, for a failure's message
  std::string label;
  std::string plain;
  std::string markup;
};

inline std::span<const OutsideLabel> outsideLabels() {
  static const OutsideLabel kLabels[] = {
      {"retitles the terminal (OSC 0 … BEL)", "\x1b]0;title\a", "]0;title", "]0;title"},
      {"clears the screen (CSI 2J)", "\x1b[2J冬月", "[2J冬月", "[2J冬月"},
      {"BEL", "冬月\a初八", "冬月初八", "冬月初八"},
      {"CR", "冬月\r初八", "冬月 初八", "冬月 初八"},
      {"LF", "冬月\n初八", "冬月 初八", "冬月 初八"},
      {"CR LF", "冬月\r\n初八", "冬月 初八", "冬月 初八"},
      {"TAB", "冬月\t初八", "冬月 初八", "冬月 初八"},
      {"DEL", "冬月\x7f初八", "冬月初八", "冬月初八"},
      {"NEL (U+0085)", "冬月\xc2\x85初八", "冬月 初八", "冬月 初八"},
      {"CSI as one C1 control (U+009B)", "\302\2332J冬月", "2J冬月", "2J冬月"},  // octal: \x9b would take the 2
      {"markup", "<b>x</b>", "<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
      {"an entity", "&amp;", "&amp;", "&amp;amp;"},
      {"an ordinary label", "冬月初八", "冬月初八", "冬月初八"},
      {"no label", "", "", ""},
  };
  return kLabels;
}

// The label's part of a line, `shown` being the row's plain or markup form: a space and that form,
// or nothing at all when there is no label.
inline std::string labelPart(const std::string& shown, const OutsideLabel& row) {
  return row.label.empty() ? std::string() : " " + shown;
}

}  // namespace vork::testing
