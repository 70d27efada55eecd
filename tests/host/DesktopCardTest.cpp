// The desktop card as a window manager sees it: a private Xvfb display with openbox on it, the
// card started through the widget's test host, and its window read back with Xlib.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Subprocess.h"
#include "TestWidget.h"
#include "Xvfb.h"
#include "base/Spawn.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: it only has to happen at all, on a loaded machine running suites side by side.
constexpr auto kDeadline = 20s;

constexpr Window kNoWindow = 0;

// A program that runs beside the test until it is stopped; killed if the test leaves first.
class Background {
 public:
  Background(const std::vector<std::string>& argv, const std::vector<std::string>& setEnv)
      : child_(vork::spawnChild(argv, {.lookup = vork::ProgramLookup::onPath,
                                       .setEnv = setEnv,
                                       // Nothing may reach the test's own session: no D-Bus, no Wayland compositor.
                                       .unsetEnv = {"DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"},
                                       .out = vork::ChildStream::discarded,
                                       .err = vork::ChildStream::inherited})
                   .value()) {}

  // The wait status after `signal`.
  int stop(int signal) {
    child_.signal(signal);
    return child_.wait();
  }

 private:
  vork::Child child_;
};

// The test's own look at the display, as a pager or a panel would take it.
class Probe {
 public:
  explicit Probe(const std::string& display) : display_(XOpenDisplay(display.c_str()), XCloseDisplay) {
    if (!display_) throw std::runtime_error("cannot open " + display);
    // Windows come and go while the probe looks at them: a look at one that has just gone is an
    // X error, which Xlib's own handler would answer by ending the test program.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }

  Atom atom(const char* name) const { return XInternAtom(dpy(), name, False); }
  Window root() const { return XDefaultRootWindow(dpy()); }

  // The property's items, each a 32-bit value.
  std::vector<unsigned long> property(Window w, const char* name, Atom type) const {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy(), w, atom(name), 0, 1024, False, type, &actualType, &format, &count, &after, &data) !=
            Success ||
        !data)
      return {};
    const std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
    if (format != 32) return {};
    const auto* items = reinterpret_cast<const long*>(data);
    std::vector<unsigned long> values;
    // Xlib widens each item to a long with its sign: 0xFFFFFFFF arrives as -1.
    for (unsigned long i = 0; i < count; ++i) values.push_back(static_cast<unsigned long>(items[i]) & 0xFFFFFFFFul);
    return values;
  }

  std::vector<std::string> atomNames(Window w, const char* name) const {
    std::vector<std::string> names;
    for (const unsigned long a : property(w, name, XA_ATOM)) {
      const std::unique_ptr<char, int (*)(void*)> n(XGetAtomName(dpy(), a), XFree);
      names.emplace_back(n.get());
    }
    return names;
  }

  // Waits until `condition` holds, re-checking it after each event that could change it: a
  // property or structure change on the root window (windows managed, the client list) or on
  // `watched` (its state, its position). With `retry`, also after each such span without one: for a
  // condition that sends what it waits for an answer to, which may be lost before a grab.
  bool waitFor(const std::function<bool()>& condition, Window watched = 0,
               std::optional<std::chrono::milliseconds> retry = std::nullopt) const {
    XSelectInput(dpy(), root(), SubstructureNotifyMask | PropertyChangeMask);
    if (watched != 0) XSelectInput(dpy(), watched, StructureNotifyMask | PropertyChangeMask);
    XSync(dpy(), False);
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!condition()) {
      if (XPending(dpy()) == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        const auto span = retry ? std::min(left, *retry) : left;
        pollfd p{ConnectionNumber(dpy()), POLLIN, 0};
        if (left.count() <= 0) return condition();
        if (::poll(&p, 1, static_cast<int>(span.count())) <= 0) {
          if (retry) continue;
          return condition();
        }
      }
      while (XPending(dpy()) > 0) {
        XEvent event;
        XNextEvent(dpy(), &event);
      }
    }
    return true;
  }

  bool windowManagerRuns() const { return !property(root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty(); }

  // Whether the window manager takes on new windows yet: it names itself before it has finished
  // starting, and the request to map a window that comes in between is lost, leaving the window
  // unmanaged for good. A window of the probe's own asks to be mapped (again, for as long as it
  // is not) until it turns up in the client list.
  bool windowManagerManages() const {
    const Window w = XCreateSimpleWindow(dpy(), root(), 0, 0, 10, 10, 0, 0, 0);
    const bool managed = waitFor(
        [&] {
          const auto clients = property(root(), "_NET_CLIENT_LIST", XA_WINDOW);
          if (std::find(clients.begin(), clients.end(), w) != clients.end()) return true;
          XWindowAttributes attributes{};
          if (XGetWindowAttributes(dpy(), w, &attributes) && attributes.map_state == IsUnmapped) XMapWindow(dpy(), w);
          XFlush(dpy());
          return false;
        },
        0, std::chrono::milliseconds(100));
    // Withdrawn, not destroyed: the client list may still name it for a moment, and a look at a
    // destroyed window's name would be an X error.
    XUnmapWindow(dpy(), w);
    XSync(dpy(), False);
    return managed;
  }

  // The managed window with this title.
  std::optional<Window> client(const std::string& title) const {
    for (const unsigned long w : property(root(), "_NET_CLIENT_LIST", XA_WINDOW)) {
      char* name = nullptr;
      if (!XFetchName(dpy(), w, &name) || !name) continue;
      const std::unique_ptr<char, int (*)(void*)> owned(name, XFree);
      if (title == name) return w;
    }
    return std::nullopt;
  }

  std::pair<int, int> position(Window w) const {
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(dpy(), w, root(), 0, 0, &x, &y, &child);
    return {x, y};
  }

  // As the user's drag ends up: the window manager moves the window at someone's request.
  void move(Window w, int x, int y) const {
    XMoveWindow(dpy(), w, x, y);
    XSync(dpy(), False);
  }

  // The resource database on the root window, as xrdb or a desktop's settings daemon sets it.
  void setResources(const std::string& text) const {
    XChangeProperty(dpy(), root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    XSync(dpy(), False);
  }

  std::pair<unsigned, unsigned> size(Window w) const {
    Window rootReturn = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (!XGetGeometry(dpy(), w, &rootReturn, &x, &y, &width, &height, &border, &depth)) return {};
    return {width, height};
  }

  // WM_CLASS: instance and class.
  std::pair<std::string, std::string> windowClass(Window w) const {
    XClassHint hint{};
    if (!XGetClassHint(dpy(), w, &hint)) return {};
    std::pair<std::string, std::string> names{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return names;
  }

  // The pointer as a mouse moves it and its primary button.
  void pointerTo(int x, int y) const {
    XTestFakeMotionEvent(dpy(), -1, x, y, CurrentTime);
    XSync(dpy(), False);
  }
  void primaryButton(bool down) const {
    XTestFakeButtonEvent(dpy(), 1, down ? True : False, CurrentTime);
    XSync(dpy(), False);
  }

 private:
  Display* dpy() const { return display_.get(); }
  std::unique_ptr<Display, int (*)(Display*)> display_;
};

// A display with a window manager on it, and the widget's test host in a scratch home.
class DesktopCardTest : public ::testing::Test {
 protected:
  DesktopCardTest() : wm_({"openbox", "--sm-disable"}, env()), probe_(x_.display()) {
    if (!probe_.waitFor([&] { return probe_.windowManagerRuns(); }) || !probe_.windowManagerManages())
      throw std::runtime_error("openbox did not start");
  }

  std::vector<std::string> env() const {
    std::vector<std::string> e = widget_.environment();
    for (const auto& kv : x_.environment()) e.push_back(kv);
    return e;
  }

  std::unique_ptr<Background> startCard(std::vector<std::string> args) const {
    args.insert(args.begin(), WIDGET_TEST_HOST);
    return std::make_unique<Background>(args, env());
  }

  // The card's window, once the window manager manages it.
  Window cardWindow() const {
    std::optional<Window> w;
    EXPECT_TRUE(probe_.waitFor([&] { return (w = probe_.client("dedu")).has_value(); })) << "no card on the display";
    return w.value_or(kNoWindow);
  }

  // Whether the window comes to stand at `where`; where it stands instead when it does not.
  ::testing::AssertionResult comesTo(Window w, std::pair<int, int> where) const {
    if (probe_.waitFor([&] { return probe_.position(w) == where; }, w)) return ::testing::AssertionSuccess();
    const auto [x, y] = probe_.position(w);
    return ::testing::AssertionFailure() << "at " << x << "," << y;
  }

  fs::path positionFile() const { return widget_.home().path() / "state" / "VORKWidget" / "card-position"; }

  vork::testing::Xvfb x_;
  vork::testing::TestWidget widget_;
  Background wm_;
  Probe probe_;
};

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(DesktopCardTest, IsAnUndecoratedCardBelowOtherWindowsOnEveryWorkspace) {
  const auto card = startCard({"show", "--family", "small", "--desktop", "--position", "40,50"});
  const Window w = cardWindow();
  ASSERT_NE(w, kNoWindow);

  EXPECT_EQ(probe_.atomNames(w, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_UTILITY"});
  std::vector<std::string> state;
  EXPECT_TRUE(probe_.waitFor(
      [&] {
        state = probe_.atomNames(w, "_NET_WM_STATE");
        return contains(state, "_NET_WM_STATE_BELOW");
      },
      w))
      << "not kept below";
  EXPECT_TRUE(contains(state, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(contains(state, "_NET_WM_STATE_SKIP_PAGER"));
  // openbox keeps a window on every workspace through _NET_WM_DESKTOP alone and has no STICKY;
  // a window manager that does have it must have been asked for it.
  if (contains(probe_.atomNames(probe_.root(), "_NET_SUPPORTED"), "_NET_WM_STATE_STICKY")) {
    EXPECT_TRUE(contains(state, "_NET_WM_STATE_STICKY"));
  }
  // The card asks for these after it maps; the window manager answers in its own time.
  const std::vector<unsigned long> everyDesktop{0xFFFFFFFF};
  EXPECT_TRUE(probe_.waitFor([&] { return probe_.property(w, "_NET_WM_DESKTOP", XA_CARDINAL) == everyDesktop; }, w))
      << "not on every workspace";
  // No frame: left, right, top, bottom.
  const std::vector<unsigned long> noFrame{0, 0, 0, 0};
  EXPECT_TRUE(probe_.waitFor([&] { return probe_.property(w, "_NET_FRAME_EXTENTS", XA_CARDINAL) == noFrame; }, w))
      << "framed";
  EXPECT_TRUE(comesTo(w, {40, 50}));
  // The desktop entry's id, so that the desktop finds the card's entry and icon.
  EXPECT_EQ(probe_.windowClass(w),
            std::make_pair(std::string("vork.mirtal.VORKWidget"), std::string("vork.mirtal.VORKWidget")));
}

TEST_F(DesktopCardTest, TheLiveCardWindowCarriesItsEntrysClass) {
  const auto card = startCard({"show"});
  const Window w = cardWindow();
  ASSERT_NE(w, kNoWindow);
  // Both halves: GTK would otherwise capitalise the class, which StartupWMClass compares with.
  EXPECT_EQ(probe_.windowClass(w),
            std::make_pair(std::string("vork.mirtal.VORKWidget"), std::string("vork.mirtal.VORKWidget")));
}

TEST_F(DesktopCardTest, ThePrimaryButtonDragsItThroughTheWindowManager) {
  const auto card = startCard({"show", "--desktop", "--position", "40,50"});
  const Window w = cardWindow();
  ASSERT_NE(w, kNoWindow);
  ASSERT_TRUE(comesTo(w, {40, 50}));
  probe_.pointerTo(60, 70);
  probe_.primaryButton(true);
  // The window manager takes the pointer only once the card's request reached it, which nothing
  // tells the test; a motion before that moves nothing. Each motion goes to the same place, so the
  // first one it hears puts the window 100 pixels right and down of where it stood.
  EXPECT_TRUE(probe_.waitFor(
      [&] {
        probe_.pointerTo(160, 170);
        return probe_.position(w) == std::make_pair(140, 150);
      },
      w, 50ms))
      << "not dragged";
  probe_.primaryButton(false);
  const int status = card->stop(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream in(positionFile());
  std::stringstream saved;
  saved << in.rdbuf();
  EXPECT_EQ(saved.str(), "140,150\n");
}

TEST_F(DesktopCardTest, TakesItsScaleFromXftDpi) {
  probe_.setResources("Xft.dpi:\t96\n");
  const auto card = startCard({"show", "--desktop", "--family", "small"});
  const Window w = cardWindow();
  ASSERT_NE(w, kNoWindow);
  EXPECT_EQ(probe_.size(w), std::make_pair(170u, 170u));
  // A desktop that doubles its scale while the card runs: the card follows, at twice the pixels.
  probe_.setResources("Xcursor.size:\t48\nXft.dpi:\t192\n");
  std::pair<unsigned, unsigned> size;
  EXPECT_TRUE(probe_.waitFor([&] { return (size = probe_.size(w)) == std::make_pair(340u, 340u); }, w))
      << size.first << "x" << size.second;
}

TEST_F(DesktopCardTest, ComesBackWhereItWasLeft) {
  {
    const auto card = startCard({"show", "--desktop", "--position", "40,50"});
    const Window w = cardWindow();
    ASSERT_NE(w, kNoWindow);
    ASSERT_TRUE(comesTo(w, {40, 50}));
    probe_.move(w, 300, 200);
    ASSERT_TRUE(comesTo(w, {300, 200}));
    const int status = card->stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "SIGTERM did not close it cleanly: " << status;
  }
  std::ifstream in(positionFile());
  std::stringstream saved;
  saved << in.rdbuf();
  EXPECT_EQ(saved.str(), "300,200\n");

  const auto card = startCard({"show", "--desktop"});
  const Window w = cardWindow();
  ASSERT_NE(w, kNoWindow);
  EXPECT_TRUE(comesTo(w, {300, 200}));
}

TEST(DesktopCard, BadOptionsExitWithStatusTwoAndOneLine) {
  const vork::testing::TestWidget widget;
  const vork::testing::UsageCase cases[] = {
      {{"show", "--position", "40"}, "40"},                   // no y
      {{"show", "--position", "a,50"}, "a,50"},               // not a number
      {{"show", "--position=-5,50"}, "-5,50"},                // off the screen
      {{"show", "--position", "40,50,60"}, "40,50,60"},       // three coordinates
      {{"show", "--position", "40000,50"}, "40000,50"},       // beyond X11's coordinates
      {{"show", "--desktop=yes"}, "--desktop"},               // a flag takes no value
      {{"show", "--family", "large", "--desktop"}, "large"},  // still checked beside --desktop
  };
  // No display: the arguments are checked before any is looked for.
  vork::testing::expectUsageErrors(widget, cases,
                                   {.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}});
}

}  // namespace
