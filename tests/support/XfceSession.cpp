#include "XfceSession.h"

#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "MainLoopWait.h"
#include "TempDir.h"
#include "XProbe.h"

namespace vork::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each part starts within a second or two; a loaded machine running suites side by side gets room.
constexpr auto kStartLimit = 20s;

// Where the session bus would start xfconfd from: the private bus starts nothing, so the session
// does it itself, from the path that the package gives the bus (it lies in a multiarch folder).
constexpr const char* kXfconfService = "/usr/share/dbus-1/services/org.xfce.Xfconf.service";

std::string xfconfdPath() {
  std::ifstream in(kXfconfService);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("Exec=")) return line.substr(5);
  return {};
}

// One panel along the top, holding the notification area alone: no launcher, clock or window list
// that would want more of a desktop than this one has. configver 2 is what xfce4-panel 4.18 writes
// itself; an older or missing one would have it offer to migrate the settings in a dialog.
constexpr const char* kPanelChannel = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="40"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

struct ConnectionDeleter {
  void operator()(GDBusConnection* c) const {
    g_dbus_connection_close_sync(c, nullptr, nullptr);
    g_object_unref(c);
  }
};

// Whether `name` has an owner on the bus at `address` within `limit`: watched on a connection of
// its own, woken by the bus's NameOwnerChanged.
bool ownedWithin(const std::string& address, const char* name, std::chrono::milliseconds limit) {
  GError* error = nullptr;
  const std::unique_ptr<GDBusConnection, ConnectionDeleter> bus(g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error));
  if (!bus) {
    const std::string why = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot reach the session's bus: " + why);
  }
  bool owned = false;
  const guint watch = g_bus_watch_name_on_connection(
      bus.get(), name, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, gpointer flag) { *static_cast<bool*>(flag) = true; }, nullptr,
      &owned, nullptr);
  runMainLoopUntil([&] { return owned; }, limit);
  g_bus_unwatch_name(watch);
  return owned;
}

// Why a part did not start: whether it ended, and what it wrote on stderr.
std::string failure(const char* what, ChildProcess& part) {
  std::string message = std::string(what) + " did not start";
  if (const auto status = part.exitWithin(0ms)) message += " (it ended with status " + std::to_string(*status) + ")";
  return message + ":\n" + part.errors();
}

}  // namespace

bool XfceSession::installed() {
  const std::string xfconfd = xfconfdPath();
  return !xfconfd.empty() && ::access(xfconfd.c_str(), X_OK) == 0 && ::access("/usr/bin/xfwm4", X_OK) == 0 &&
         ::access("/usr/bin/xfce4-panel", X_OK) == 0;
}

XfceSession::XfceSession() {
  const fs::path channels = home_.path() / "config" / "xfce4" / "xfconf" / "xfce-perchannel-xml";
  fs::create_directories(channels);
  writeFile(channels / "xfce4-panel.xml", kPanelChannel);

  xfconfd_.emplace(std::vector<std::string>{xfconfdPath()}, options());
  if (!ownedWithin(busAddress(), "org.xfce.Xfconf", kStartLimit))
    throw std::runtime_error(failure("xfconfd", *xfconfd_));

  // Without the compositor: nothing but the windows themselves is drawn on the screen, and no GL.
  wm_.emplace(std::vector<std::string>{"/usr/bin/xfwm4", "--compositor=off"}, options());
  {
    const XProbe probe(display());
    if (!probe.waitFor(
            [&] { return !probe.property(probe.root(), "_NET_SUPPORTING_WM_CHECK", XItems::window).empty(); },
            kNoXWindow, kStartLimit) ||
        !probe.mapManagedWindow("xfwm4 manages windows", {0, 0}, kStartLimit))
      throw std::runtime_error(failure("xfwm4", *wm_));
  }  // the probe's window goes with its connection

  panel_.emplace(std::vector<std::string>{"/usr/bin/xfce4-panel"}, options());
  if (!ownedWithin(busAddress(), "org.kde.StatusNotifierWatcher", kStartLimit))
    throw std::runtime_error(failure("xfce4-panel", *panel_));
}

XfceSession::~XfceSession() {
  // The panel first: it would otherwise see the window manager and xfconfd go, and complain.
  for (std::optional<ChildProcess>* part : {&panel_, &wm_, &xfconfd_})
    if (*part) (*part)->stop(SIGTERM);
}

std::vector<std::string> XfceSession::sessionEnvironment() const {
  std::vector<std::string> env = home_.environment();
  for (const auto& kv : x_.environment()) env.push_back(kv);
  // GTK 3's accessibility bridge would look on the bus for an accessibility bus that nothing here
  // serves; GSettings and GIO would write to dconf and start gvfs's daemons.
  env.insert(env.end(), {"NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory", "GIO_USE_VFS=local"});
  return env;
}

ChildOptions XfceSession::options() const {
  return {.setEnv = sessionEnvironment(),
          .unsetEnv = {"SESSION_MANAGER", "WAYLAND_DISPLAY"},
          .output = ChildOutput::discarded,
          .errors = ChildErrors::kept};
}

}  // namespace vork::testing
