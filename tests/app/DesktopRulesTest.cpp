// The shell's desktop rules: links, download names, kept state, zoom steps, keys, instances.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app/DownloadName.h"
#include "app/LinkPolicy.h"
#include "app/ShellCommands.h"
#include "app/ShellState.h"
#include "appkit/SessionBus.h"

namespace vork::app {
namespace {

TEST(LinkPolicy, ClassifiesAgainstTheSiteOrigin) {
  const Origin site{"https", "vork.example.com", 443};
  const struct {
    const char* url;
    LinkKind kind;
  } cases[] = {
      {"https://vork.example.com/", LinkKind::sameOrigin},              // home
      {"https://VORK.example.com:443/a?b#c", LinkKind::sameOrigin},     // case and default port
      {"HTTPS://vork.example.com", LinkKind::sameOrigin},               // scheme case, no path
      {"https://user@vork.example.com/", LinkKind::sameOrigin},         // user info is no part of it
      {"http://vork.example.com/", LinkKind::otherOrigin},              // other scheme, other origin
      {"https://vork.example.com:8443/", LinkKind::otherOrigin},        // other port
      {"https://vork.example.com.evil.net/", LinkKind::otherOrigin},    // a suffix is another host
      {"https://evil.net/@vork.example.com", LinkKind::otherOrigin},    // '@' in the path
      {"https://vork.example.com@evil.net/", LinkKind::otherOrigin},    // the host is after '@'
      {"https://evil.net\\@vork.example.com/", LinkKind::otherOrigin},  // '\' ends the host, as in browsers
      {"https://vork.example.com\\@evil.net/", LinkKind::sameOrigin},   // and starts the path
      {"https://example.org/", LinkKind::otherOrigin},                  // another site
      {"mailto:crew@vork.example.com", LinkKind::otherScheme},          // mail
      {"tel:+8610123456", LinkKind::otherScheme},                       // phone
      {"MAILTO:x@y", LinkKind::otherScheme},                            // scheme case
      {"about:blank", LinkKind::inPage},                                // WebKit's own
      {"javascript:void(0)", LinkKind::inPage},                         // never to the desktop
      {"data:text/html,hi", LinkKind::inPage},                          //
      {"blob:https://vork.example.com/1", LinkKind::inPage},            //
      {"file:///etc/passwd", LinkKind::inPage},                         // no local file for a page
      {"/relative", LinkKind::inPage},                                  // not absolute
      {"", LinkKind::inPage},                                           // nothing
  };
  for (const auto& c : cases) EXPECT_EQ(classifyLink(site, c.url), c.kind) << c.url;
}

TEST(LinkPolicy, OriginsOfWebAddresses) {
  EXPECT_EQ(originOf("http://127.0.0.1:8417/"), (Origin{"http", "127.0.0.1", 8417}));
  EXPECT_EQ(originOf("http://[::1]/x"), (Origin{"http", "[::1]", 80}));
  EXPECT_EQ(originOf("http://[::1]:9/x"), (Origin{"http", "[::1]", 9}));
  EXPECT_FALSE(originOf("http://host:99999/"));  // no such port
  EXPECT_FALSE(originOf("http://host:8x/"));
  EXPECT_FALSE(originOf("http:///path"));  // no host
  EXPECT_FALSE(originOf("ftp://host/"));
}

TEST(LinkPolicy, TheHeaderBarNamesTheOriginOfAPageOutsideTheSite) {
  const Origin site{"https", "vork.example.com", 443};
  const struct {
    const char* url;
    const char* label;
  } cases[] = {
      {"https://vork.example.com/crew", ""},                                // the site's own page
      {"https://VORK.example.com:443/", ""},                                // the same origin spelled otherwise
      {"https://example.org/a?b#c", "example.org"},                         // another site: its host alone
      {"https://Example.ORG:8443/", "example.org:8443"},                    // a port that is not https's own
      {"http://vork.example.com/", "http://vork.example.com"},              // the site's host without TLS
      {"http://127.0.0.1:8081/", "http://127.0.0.1:8081"},                  //
      {"https://user@evil.net/", "evil.net"},                               // no user info
      {"https://vork.example.com.evil.net/", "vork.example.com.evil.net"},  // the whole host
      {"about:blank", ""},                                                  // WebKit's own pages
      {"data:text/html,hi", ""},                                            //
  };
  for (const auto& c : cases) EXPECT_EQ(originLabel(site, c.url), c.label) << c.url;
}

TEST(LinkPolicy, RoutesNavigationsAndNewWindows) {
  const struct {
    LinkKind kind;
    NavigationRoute clicked;   // a navigation the user started
    NavigationRoute scripted;  // one without a user gesture
    NewWindowRoute newWindow;  // target=_blank or window.open
  } cases[] = {
      {LinkKind::sameOrigin, NavigationRoute::loadInShell, NavigationRoute::loadInShell, NewWindowRoute::loadInShell},
      // A plain link to another site stays in the shell; only a new window goes to the browser.
      {LinkKind::otherOrigin, NavigationRoute::loadInShell, NavigationRoute::loadInShell,
       NewWindowRoute::handToDesktop},
      {LinkKind::otherScheme, NavigationRoute::handToDesktop, NavigationRoute::refuse, NewWindowRoute::handToDesktop},
      {LinkKind::inPage, NavigationRoute::loadInShell, NavigationRoute::loadInShell, NewWindowRoute::refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(routeNavigation(c.kind, true), c.clicked) << static_cast<int>(c.kind);
    EXPECT_EQ(routeNavigation(c.kind, false), c.scripted) << static_cast<int>(c.kind);
    EXPECT_EQ(routeNewWindow(c.kind), c.newWindow) << static_cast<int>(c.kind);
  }
}

TEST(DownloadName, StaysOneNameInTheFolder) {
  const struct {
    const char* suggested;
    const char* name;
  } cases[] = {
      {"report.pdf", "report.pdf"},                // as it came
      {"../../etc/passwd", "passwd"},              // no climbing out
      {"/etc/passwd", "passwd"},                   // no absolute path
      {"..\\..\\boot.ini", "boot.ini"},            // nor with backslashes
      {"..", "download"},                          // nothing left
      {"", "download"},                            //
      {"dir/", "download"},                        //
      {".bashrc", "bashrc"},                       // no hidden file
      {"...hidden.txt", "hidden.txt"},             //
      {"  spaced name.txt  ", "spaced name.txt"},  // outer spaces go, inner stay
      {"line\nbreak\t.txt", "line_break_.txt"},    // control characters
      {"a\xc2\x9b[2Jb.txt", "a_[2Jb.txt"},         // a C1 control (CSI) too
      {"班表 2026.ics", "班表 2026.ics"},          // UTF-8 as it is
  };
  for (const auto& c : cases) EXPECT_EQ(safeDownloadName(c.suggested), c.name) << c.suggested;
  // A name longer than a file system takes is cut, between characters.
  std::string longName;
  for (int i = 0; i < 200; ++i) longName += "班";
  const std::string cut = safeDownloadName(longName);
  EXPECT_LE(cut.size(), 240u);
  EXPECT_EQ(cut.size() % 3, 0u) << "cut inside a character";
  // The cut never leaves a blank at the end: a safe name stays as it is.
  const std::string blankAtCut = safeDownloadName(std::string(239, 'a') + " b");
  EXPECT_EQ(blankAtCut, std::string(239, 'a'));
  EXPECT_EQ(safeDownloadName(blankAtCut), blankAtCut);
}

TEST(DownloadName, NumbersInsteadOfOverwriting) {
  const std::filesystem::path folder = "/home/crew/Downloads";
  const struct {
    const char* suggested;
    std::set<std::string> taken;
    const char* expected;
  } cases[] = {
      {"file.bin", {}, "file.bin"},                                  // free
      {"file.bin", {"file.bin"}, "file (1).bin"},                    // the second
      {"file.bin", {"file.bin", "file (1).bin"}, "file (2).bin"},    // the third
      {"file.bin", {"file (1).bin"}, "file.bin"},                    // a gap is used
      {"README", {"README"}, "README (1)"},                          // no extension
      {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (1).gz"},  // the last dot
      {"../x.pdf", {"x.pdf"}, "x (1).pdf"},                          // made safe first
  };
  for (const auto& c : cases) {
    const auto got = uniqueDownloadPath(folder, c.suggested,
                                        [&](const std::filesystem::path& p) { return c.taken.contains(p.filename()); });
    ASSERT_TRUE(got) << c.suggested;
    EXPECT_EQ(*got, folder / c.expected) << c.suggested;
    EXPECT_EQ(got->parent_path(), folder);
  }
  EXPECT_FALSE(uniqueDownloadPath(folder, "x", [](const std::filesystem::path&) { return true; }));
}

TEST(DownloadName, AResponseIsADownloadWhenItCannotShowOrIsAnAttachment) {
  const struct {
    bool canShow;
    const char* disposition;
    ResponseRoute route;
  } cases[] = {
      {true, "", ResponseRoute::show},                                   // a page
      {true, "inline", ResponseRoute::show},                             // said so
      {true, "inline; filename=\"a.pdf\"", ResponseRoute::show},         // a name does not make a download
      {true, "attachment", ResponseRoute::download},                     // the server says so
      {true, "Attachment; filename=file.bin", ResponseRoute::download},  // any case, with a name
      {true, "  attachment ;filename=x", ResponseRoute::download},       // spaces
      {true, "attachments", ResponseRoute::show},                        // another token
      {false, "", ResponseRoute::download},                              // a type the view cannot show
  };
  for (const auto& c : cases)
    EXPECT_EQ(routeResponse(c.canShow, c.disposition), c.route) << c.canShow << " '" << c.disposition << "'";
}

TEST(DownloadName, FolderIsTheDesktopsElseDownloads) {
  EXPECT_EQ(downloadFolder("/srv/dl", "/home/c"), "/srv/dl");
  EXPECT_EQ(downloadFolder("", "/home/c"), "/home/c/Downloads");
  EXPECT_EQ(downloadFolder("relative", "/home/c"), "/home/c/Downloads");
}

TEST(ShellState, FileRoundTripsAndForgivesDamage) {
  const ShellState kept{WindowSize{700, 500}, false, 1.25};
  EXPECT_EQ(formatShellState(kept), "width=700\nheight=500\nmaximized=false\nzoom=1.25\n");
  EXPECT_EQ(parseShellState(formatShellState(kept)), kept);
  EXPECT_EQ(formatShellState(ShellState{}), "maximized=true\nzoom=1\n");
  const struct {
    const char* text;
    ShellState state;
  } cases[] = {
      {"", ShellState{}},                                                            // first launch
      {"width=700\n", ShellState{}},                                                 // half a size
      {"width=700\nheight=50\n", ShellState{}},                                      // too small
      {"width=700x\nheight=500\n", ShellState{}},                                    // not a number
      {"height=500\nwidth=700\nmaximized=false", {WindowSize{700, 500}, false, 1}},  // any order
      {"zoom=9\nmaximized=maybe\n", ShellState{}},                                   // out of range
      {"zoom=0.67\nother=1\ngarbage\n", {std::nullopt, true, 0.67}},                 // unknown lines
  };
  for (const auto& c : cases) EXPECT_EQ(parseShellState(c.text), c.state) << c.text;
}

// Where the state folder is comes from the XDG rules (base/XdgDirs, tested there).
TEST(ShellState, FileIsUnderTheStateHome) { EXPECT_EQ(shellStateFile("/x/state"), "/x/state/VORK/shell-state"); }

TEST(Zoom, StepsLikeABrowser) {
  const struct {
    double from, in, out;
  } cases[] = {
      {1.0, 1.1, 0.9},       // the default
      {0.3, 0.5, 0.3},       // the lowest stays
      {5.0, 5.0, 4.0},       // the highest stays
      {0.67, 0.8, 0.5},      // a step
      {1.2, 1.25, 1.1},      // between steps: to the neighbours
      {0.669999, 0.8, 0.5},  // read back from a file
      {9.0, 5.0, 5.0},       // beyond the ends
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(zoomedIn(c.from), c.in) << c.from;
    EXPECT_DOUBLE_EQ(zoomedOut(c.from), c.out) << c.from;
  }
}

// Properties of the shell's own key table, so that a row added, dropped or mistyped there shows.
TEST(Shortcuts, EveryAcceleratorParsesAndNamesOneKeyOnce) {
  std::set<std::pair<guint, GdkModifierType>> seen;
  for (const auto& s : kShortcuts) {
    const std::string accelerator(s.accelerator);
    guint key = 0;
    GdkModifierType modifiers{};
    ASSERT_TRUE(gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers)) << accelerator;
    EXPECT_NE(key, 0u) << accelerator;
    EXPECT_TRUE(seen.insert({key, modifiers}).second) << accelerator << " is in the table twice";
  }
}

TEST(Shortcuts, EveryCommandHasAKey) {
  for (int c = 0; c <= static_cast<int>(ShellCommand::quit); ++c) {
    const auto command = static_cast<ShellCommand>(c);
    const auto has = [&](const Shortcut& s) { return s.command == command; };
    EXPECT_TRUE(std::any_of(std::begin(kShortcuts), std::end(kShortcuts), has)) << "command " << c;
  }
}

TEST(Shortcuts, KeypadKeysDoWhatTheirMainKeysDo) {
  // A main-row key and its keypad twin: whoever zooms with one expects the other to work too.
  const std::pair<guint, guint> twins[] = {
      {GDK_KEY_plus, GDK_KEY_KP_Add}, {GDK_KEY_minus, GDK_KEY_KP_Subtract}, {GDK_KEY_0, GDK_KEY_KP_0}};
  const auto commandOf = [](guint key, GdkModifierType modifiers) -> std::optional<ShellCommand> {
    for (const auto& s : kShortcuts) {
      guint k = 0;
      GdkModifierType m{};
      gtk_accelerator_parse(std::string(s.accelerator).c_str(), &k, &m);
      if (k == key && m == modifiers) return s.command;
    }
    return std::nullopt;
  };
  int pairs = 0;
  for (const auto& s : kShortcuts) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(std::string(s.accelerator).c_str(), &key, &modifiers);
    for (const auto& [main, keypad] : twins) {
      if (key != main) continue;
      ++pairs;
      EXPECT_EQ(commandOf(keypad, modifiers), s.command) << s.accelerator << " has no keypad twin";
    }
  }
  EXPECT_EQ(pairs, 3) << "zoom in, out and reset each have a main-row key";
}

TEST(Instances, OnePerSessionOnlyWithAReachableBus) {
  using appkit::Instances;
  using appkit::RuntimeBusSocket;
  EXPECT_EQ(appkit::instancesFor("unix:path=/run/user/1000/bus", RuntimeBusSocket::absent), Instances::onePerSession);
  EXPECT_EQ(appkit::instancesFor("", RuntimeBusSocket::present), Instances::onePerSession);
  EXPECT_EQ(appkit::instancesFor("", RuntimeBusSocket::absent), Instances::onePerProcess);  // the tests' case
}

}  // namespace
}  // namespace vork::app
