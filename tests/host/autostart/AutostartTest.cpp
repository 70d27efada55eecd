// The desktop card's and the tray item's entries: the login entries that `autostart` writes, run
// in the widget's test host, and the ones installed in the applications menu.
#include "host/autostart/Autostart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Subprocess.h"
#include "TestWidget.h"

namespace {

namespace fs = std::filesystem;
using vork::testing::ProcessResult;
using vork::testing::TestWidget;

// These are the exact file names the tests expect in the autostart folder. `on`, `off` and
// `status` must agree on them, or an entry written by one would go unseen by the others.
constexpr const char* kEntryName = "vork.mirtal.VORKWidget.desktop";
constexpr const char* kTrayEntryName = "vork.mirtal.VORKWidget.Tray.desktop";

// A file that cannot be opened reads as an empty string, so a missing entry shows up as a failed
// text expectation and not as an exception.
std::string readAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the parent folder first, because an ofstream does not. The stream is a temporary, so it
// is flushed and closed at the end of its statement and a widget run afterwards reads the whole
// text.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// The tests take `config` under the scratch home as the widget's XDG_CONFIG_HOME, and both entry
// paths are built on it.
fs::path configHome(const TestWidget& w) { return w.home().path() / "config"; }
fs::path entryOf(const TestWidget& w) { return configHome(w) / "autostart" / kEntryName; }
fs::path trayEntryOf(const TestWidget& w) { return configHome(w) / "autostart" / kTrayEntryName; }

// desktop-file-validate's complaints, or nothing when it is not installed (package
// desktop-file-utils) and there is no one to ask.
std::string validationErrors(const fs::path& entry) {
  const fs::path validator = "/usr/bin/desktop-file-validate";
  if (!fs::exists(validator)) return {};
  const auto r = vork::testing::runProcess({validator.string(), entry.string()});
  // Only a non-zero exit status makes the validator's output count. What it prints while exiting
  // with 0 is dropped.
  return r.exitCode == 0 ? std::string{} : r.out + r.err;
}

// One widget, and so one scratch home, goes through the whole sequence: each step relies on the
// files that the step before it left there.
TEST(Autostart, OnWritesAnEntryThatStartsThisProgramsDesktopCardAndOffRemovesIt) {
  const TestWidget widget;
  const fs::path entry = entryOf(widget);
  EXPECT_EQ(widget.run({"autostart", "status"}).out, "autostart: off\nautostart tray: off\n");

  const ProcessResult on = widget.run({"autostart", "on"});
  EXPECT_EQ(on.exitCode, 0) << on.err;
  EXPECT_EQ(on.out, "autostart: on (" + entry.string() + ")\n");
  const std::string text = readAll(entry);
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
  // The Exec line is put together without quotes, so it matches only while the test host's path
  // needs no quoting or escaping.
  const std::vector<std::string> lines{"Type=Application", "Name=dedu", "Comment=今日班次、日期与农历",
                                       std::string("Exec=") + WIDGET_TEST_HOST + " show --family small --desktop",
                                       // the class the desktop card names itself by on X11
                                       "StartupWMClass=vork.mirtal.VORKWidget"};
  // Each line is searched with a newline on both sides, so only a whole line matches:
  // `GenericName=dedu` would not pass for `Name=dedu`. The group header comes first, so even the
  // first key has a newline before it.
  for (const auto& line : lines)
    EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line << " not in\n" << text;
  EXPECT_EQ(validationErrors(entry), "");
  // Status must repeat the line that `on` printed, path included, and then add the tray's line.
  EXPECT_EQ(widget.run({"autostart", "status"}).out, on.out + "autostart tray: off\n");

  // Without `--card` or `--tray`, `on` writes the card's entry alone, while `off` reports on both
  // entries.
  const ProcessResult off = widget.run({"autostart", "off"});
  EXPECT_EQ(off.exitCode, 0) << off.err;
  EXPECT_EQ(off.out, "autostart: off\nautostart tray: off\n");
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(widget.run({"autostart", "off", "--card"}).out, "autostart: off\n");  // nothing left to remove
}

TEST(Autostart, TrayCardOrBothEachGetTheirOwnEntry) {
  const struct {
    std::vector<std::string> args;
    bool card;  // the card's entry is written
    bool tray;  // the tray's entry is written
  } cases[] = {
      {{"autostart", "on", "--tray"}, false, true},
      {{"autostart", "on", "--card"}, true, false},
      {{"autostart", "on", "--tray", "--card"}, true, true},
  };
  for (const auto& c : cases) {
    // Built inside the loop so that each row starts with an empty home; an entry left by an
    // earlier row would upset the checks for absence.
    const TestWidget widget;
    const ProcessResult r = widget.run(c.args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fs::exists(entryOf(widget)), c.card) << c.args.back();
    EXPECT_EQ(fs::exists(trayEntryOf(widget)), c.tray) << c.args.back();
    // One line is printed for each entry written. The two flags are added as numbers, so `--tray
    // --card` must give 1 + 1 = 2 newlines.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), int(c.card) + int(c.tray)) << r.out;
  }
  const TestWidget widget;
  EXPECT_EQ(widget.run({"autostart", "on", "--tray"}).out,
            "autostart tray: on (" + trayEntryOf(widget).string() + ")\n");
  const std::string text = readAll(trayEntryOf(widget));
  // The newline right after `tray` shows that the command carries no further arguments.
  EXPECT_NE(text.find(std::string("\nExec=") + WIDGET_TEST_HOST + " tray\n"), std::string::npos) << text;
  EXPECT_EQ(validationErrors(trayEntryOf(widget)), "");
  EXPECT_EQ(widget.run({"autostart", "off", "--tray"}).out, "autostart tray: off\n");
  EXPECT_FALSE(fs::exists(trayEntryOf(widget)));
}

// Status depends on what the entry says, not merely on its being there. Each row writes the card's
// entry by hand, and only the exact key `Hidden` with the value true, inside the `[Desktop Entry]`
// group, turns it off.
TEST(Autostart, AHiddenEntryCountsAsOff) {
  const struct {
    const char* text;
    const char* state;
  } cases[] = {
      {"[Desktop Entry]\nType=Application\nExec=true\nHidden=true\n", "off"},
      {"[Desktop Entry]\nHidden = true\nExec=true\n", "off"},                   // spaces around '='
      {"[Desktop Entry]\nHidden=false\nExec=true\n", "on"},                     // not hidden
      {"[Desktop Entry]\nExec=true\n[Desktop Action x]\nHidden=true\n", "on"},  // another group's key
      {"[Desktop Entry]\nX-Hidden=true\nExec=true\n", "on"},                    // another key
  };
  for (const auto& c : cases) {
    const TestWidget widget;
    write(entryOf(widget), c.text);
    const ProcessResult r = widget.run({"autostart", "status"});
    // A prefix is enough, since the path and the tray's line follow. "on" and "off" differ at
    // their second letter, so neither can pass for the other.
    EXPECT_TRUE(r.out.starts_with(std::string("autostart: ") + c.state)) << c.text << "\n→ " << r.out;
  }
}

TEST(Autostart, FindsTheAutostartFolderAsTheXdgRulesSay) {
  const struct {
    const char* configHome;  // nullptr: unset
    const char* folder;      // under the scratch home
  } cases[] = {
      {"<home>/elsewhere", "elsewhere"},  // an absolute XDG_CONFIG_HOME
      {nullptr, ".config"},               // unset: HOME/.config
      {"elsewhere", ".config"},           // a relative one is ignored
  };
  for (const auto& c : cases) {
    const TestWidget widget;
    const fs::path home = widget.home().path();
    vork::testing::ProcessOptions options;
    // Everything in the widget's environment is kept except its own XDG_CONFIG_HOME, so that the
    // row alone decides that variable.
    for (const auto& e : widget.environment())
      if (!e.starts_with("XDG_CONFIG_HOME=")) options.setEnv.push_back(e);
    if (c.configHome) {
      std::string value = c.configHome;
      // The scratch home is known only at run time, so the table holds a marker for it. `<home>`
      // is 6 characters long, and replacing them leaves `/elsewhere` after the real path.
      if (value.starts_with("<home>")) value.replace(0, 6, home.string());
      options.setEnv.push_back("XDG_CONFIG_HOME=" + value);
    } else {
      // Unset by name, so that the row does not depend on whether the variable is set where the
      // tests run.
      options.unsetEnv.push_back("XDG_CONFIG_HOME");
    }
    const auto r = vork::testing::runProcess({WIDGET_TEST_HOST, "autostart", "on"}, options);
    const fs::path expected = home / c.folder / "autostart" / kEntryName;
    EXPECT_EQ(r.out, "autostart: on (" + expected.string() + ")\n") << r.err;
    EXPECT_TRUE(fs::exists(expected)) << expected;
  }
}

TEST(Autostart, BadArgumentsExitWithStatusTwoAndOneLine) {
  const TestWidget widget;
  // The second member of each row is text that the error message must contain.
  const vork::testing::UsageCase cases[] = {
      {{"autostart"}, "on, off or status"},               // says nothing
      {{"autostart", "maybe"}, "on, off or status"},      // not one of the three
      {{"autostart", "on", "off"}, "on, off or status"},  // two at once
      {{"autostart", "--now"}, "--now"},                  // no options
      {{"autostart", "status", "--tray"}, "--tray"},      // status tells of both
  };
  vork::testing::expectUsageErrors(widget, cases);
  // A refused call must leave nothing behind, not even an empty folder. That includes `autostart
  // on off`, whose first word alone would have written an entry.
  EXPECT_FALSE(fs::exists(configHome(widget) / "autostart"));
}

// Two rules apply one after the other: quoting puts a backslash before a reserved character, then
// the string value doubles each backslash. So the single backslash in `/opt/a\b/w` becomes two,
// then four, and `$` becomes `\$`, then `\\$`. A `%` is only doubled and needs no quotes. The
// expected values with quotes are raw strings, so their backslashes count as they stand.
TEST(AutostartExec, QuotesAndEscapesAsTheDesktopEntryRulesAsk) {
  const struct {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/usr/libexec/VORK/PlugIns/VORKWidget", "/usr/libexec/VORK/PlugIns/VORKWidget"},  // nothing reserved
      {"/opt/my apps/VORKWidget", R"("/opt/my apps/VORKWidget")"},                       // a space: quoted
      {"/opt/$HOME/w", R"("/opt/\\$HOME/w")"},  // '$' escaped in quotes, that backslash in the string
      {"/opt/a\"b/w", R"("/opt/a\\"b/w")"},     // a double quote likewise
      {"/opt/a\\b/w", R"("/opt/a\\\\b/w")"},    // a backslash: four of them
      {"/opt/100%/w", "/opt/100%%/w"},          // '%' would start a field code
  };
  for (const auto& c : cases) EXPECT_EQ(vork::host::execArgument(c.path), c.exec) << c.path;
}

// Reads the two entry files directly and runs no widget. Exec and TryExec hold the bare program
// name, which is looked up in PATH, so the entries do not depend on where the program is
// installed.
TEST(MenuEntries, AreValidAndStartTheCardAndTheTrayFromThePath) {
  const struct {
    const char* file;
    const char* name;
    const char* exec;
    const char* wmClass;  // the window's class, for a desktop to match it to its entry (the tray has none)
  } cases[] = {
      {VORK_CARD_DESKTOP_ENTRY, "dedu", "VORKWidget show --family small --desktop", "vork.mirtal.VORKWidget"},
      {VORK_TRAY_DESKTOP_ENTRY, "dedu 托盘", "VORKWidget tray", nullptr},
  };
  for (const auto& c : cases) {
    const std::string text = readAll(c.file);
    EXPECT_NE(text.find(std::string("\nName=") + c.name + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nTryExec=VORKWidget\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("\nExec=") + c.exec + "\n"), std::string::npos) << text;
    // The tray's row has a null class, which must not be joined to a string.
    if (c.wmClass) {
      EXPECT_NE(text.find(std::string("\nStartupWMClass=") + c.wmClass + "\n"), std::string::npos) << text;
    }
    EXPECT_EQ(validationErrors(c.file), "");
  }
}

}  // namespace
