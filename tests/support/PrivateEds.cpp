#include "PrivateEds.h"

#include <gio/gio.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include "ProcessTree.h"

namespace vork::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInstalledServices = "/usr/share/dbus-1/services";
constexpr std::string_view kEdsServicePrefix = "org.gnome.evolution.dataserver.";

// EDS's D-Bus service files, copied without their SystemdService= line: on this bus the daemon
// starts the programs itself, never through a user manager (the user's own units).
void copyEdsServices(const fs::path& into) {
  int copied = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(kInstalledServices, error)) {
    if (!entry.path().filename().string().starts_with(kEdsServicePrefix)) continue;
    std::ifstream in(entry.path());
    std::ofstream out(into / entry.path().filename());
    for (std::string line; std::getline(in, line);)
      if (!line.starts_with("SystemdService=")) out << line << '\n';
    ++copied;
  }
  if (copied == 0)
    throw std::runtime_error(std::string("no evolution-data-server services in ") + kInstalledServices +
                             " (package evolution-data-server)");
}

void addWithDescendants(pid_t pid, std::vector<pid_t>& out) {
  if (std::find(out.begin(), out.end(), pid) != out.end()) return;
  out.push_back(pid);
  for (const auto& child : childrenOf(pid)) addWithDescendants(child.pid, out);
}

// The processes connected to the bus at `address`, but for this one: whoever started them (the bus
// daemon hands the services it starts to the nearest subreaper, not to itself).
std::vector<pid_t> peersOn(const std::string& address) {
  std::vector<pid_t> out;
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return out;
  }
  auto ask = [&](const char* method, GVariant* parameters, const char* type) {
    return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       method, parameters, G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                       nullptr);
  };
  if (GVariant* names = ask("ListNames", nullptr, "(as)")) {
    GVariantIter* iter = nullptr;
    const char* name = nullptr;
    g_variant_get(names, "(as)", &iter);
    while (g_variant_iter_loop(iter, "&s", &name)) {
      if (name[0] != ':') continue;
      GVariant* reply = ask("GetConnectionUnixProcessID", g_variant_new("(s)", name), "(u)");
      if (!reply) continue;
      guint32 pid = 0;
      g_variant_get(reply, "(u)", &pid);
      g_variant_unref(reply);
      // A factory's backends run in processes of its own, on no bus.
      if (static_cast<pid_t>(pid) != ::getpid()) addWithDescendants(static_cast<pid_t>(pid), out);
    }
    g_variant_iter_free(iter);
    g_variant_unref(names);
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return out;
}

}  // namespace

ThisProcessOnBus::ThisProcessOnBus(const std::string& address, Connect connect) {
  if (const char* previous = ::getenv("DBUS_SESSION_BUS_ADDRESS")) previousAddress_ = previous;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  if (connect == Connect::leftToTheLibrary) return;
  GError* error = nullptr;
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!connection) {
    const std::string why = error ? error->message : "no reason given";
    if (error) g_error_free(error);
    throw std::runtime_error("cannot connect to the session bus at " + address + ": " + why);
  }
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  connection_ = connection;
}

ThisProcessOnBus::~ThisProcessOnBus() {
  if (auto* connection = static_cast<GDBusConnection*>(connection_)) {
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
  if (previousAddress_)
    ::setenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_->c_str(), 1);
  else
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

PrivateEds::PrivateEds() {
  copyEdsServices(services_.path());
  auto environment = home_.environment();
  // EDS reads its settings through GSettings: kept in memory, never in a dconf of the user's.
  environment.push_back("GSETTINGS_BACKEND=memory");
  environment.push_back("GIO_USE_VFS=local");
  bus_.emplace(BusActivation{.serviceDirs = {services_.path()}, .environment = environment});
  onBus_.emplace(bus_->address(), ThisProcessOnBus::Connect::now);
}

PrivateEds::~PrivateEds() { stop(); }

bool PrivateEds::stop() {
  if (!bus_) return true;
  const auto started = processes();
  onBus_.reset();
  bus_.reset();
  // EDS's programs leave when their bus does; one still there after some seconds is ended, so
  // that no test leaves it behind.
  const bool ended = allEndedWithin(started, std::chrono::seconds(10));
  if (!ended)
    for (const pid_t pid : started) ::kill(pid, SIGKILL);
  return ended;
}

std::vector<pid_t> PrivateEds::processes() const { return bus_ ? peersOn(bus_->address()) : std::vector<pid_t>{}; }

bool allEndedWithin(const std::vector<pid_t>& pids, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (const pid_t pid : pids) {
    // A pidfd turns readable when its process ends, whoever its parent is.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) continue;  // already gone
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
    ::close(fd);
    if (ready <= 0) return false;
  }
  return true;
}

}  // namespace vork::testing
