#include "EdsReach.h"

#include <string>
#include <thread>

namespace vork::host::eds {
namespace {

// The registry's well-known name: the calendar factory and every client start from it.
constexpr const char* kRegistryName = "org.gnome.evolution.dataserver.Sources5";
constexpr const char* kCalendarName = "org.gnome.evolution.dataserver.Calendar8";
constexpr std::string_view kNotThere = "evolution-data-server is not running on the session bus and cannot be started";

// Asks the bus itself (org.freedesktop.DBus) a question about names.
Result<Unique<GVariant>> askBus(GDBusConnection* bus, const char* method, GVariant* parameters, const char* replyType,
                                const Deadline& deadline) {
  CallError error;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", method, parameters, G_VARIANT_TYPE(replyType),
                                                G_DBUS_CALL_FLAGS_NONE, -1, deadline.cancellable(), error.out());
  if (!reply) return fail(edsError(std::string("cannot ask the session bus ") + method, error.get(), deadline));
  return adoptUnique(reply);
}

enum class Service { running, startable, absent };

Result<Service> serviceOn(GDBusConnection* bus, const char* name, const Deadline& deadline) {
  const auto owned = TRY(askBus(bus, "NameHasOwner", g_variant_new("(s)", name), "(b)", deadline));
  gboolean hasOwner = FALSE;
  g_variant_get(owned.get(), "(b)", &hasOwner);
  if (hasOwner) return Service::running;
  const auto names = TRY(askBus(bus, "ListActivatableNames", nullptr, "(as)", deadline));
  const auto list = adoptUnique(g_variant_get_child_value(names.get(), 0));
  const gsize count = g_variant_n_children(list.get());
  for (gsize i = 0; i < count; ++i) {
    const char* activatable = nullptr;
    g_variant_get_child(list.get(), i, "&s", &activatable);
    if (std::string_view(activatable) == name) return Service::startable;
  }
  return Service::absent;
}

// Has the bus start `name`'s program unless it runs. Started by a call of ours, so that the
// deadline ends the wait: EDS's library waits for a start within its own calls, as long as the bus
// lets it (25 s), whatever their cancellable says.
Result<> startService(GDBusConnection* bus, const char* name, std::string_view what, const Deadline& deadline) {
  switch (TRY(serviceOn(bus, name, deadline))) {
    case Service::running:
      return {};
    case Service::absent:
      return fail(Error::failure(std::string(kNotThere), std::string("nothing on it answers for, or starts, ") + name));
    case Service::startable:
      break;
  }
  CallError error;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "StartServiceByName", g_variant_new("(su)", name, 0u), G_VARIANT_TYPE("(u)"),
                                  G_DBUS_CALL_FLAGS_NONE, -1, deadline.cancellable(), error.out());
  if (!reply) return fail(edsError(std::string("cannot start ") + std::string(what), error.get(), deadline));
  g_variant_unref(reply);
  return {};
}

Result<Ref<GDBusConnection>> sessionBus(const Deadline& deadline) {
  CallError error;
  auto bus = Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, deadline.cancellable(), error.out()));
  if (!bus) {
    auto reason = edsError(kNotThere, error.get(), deadline);
    reason.why = "there is no session bus (" + reason.why + ")";
    return fail(reason);
  }
  return bus;
}

}  // namespace

Deadline::Deadline(std::chrono::seconds limit)
    : limit_(limit), cancellable_(Ref<GCancellable>::adopt(g_cancellable_new())) {
  watcher_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    if (!done_.wait_for(lock, limit_, [this] { return finished_; })) g_cancellable_cancel(cancellable_.get());
  });
}

Deadline::~Deadline() {
  {
    const std::lock_guard lock(mutex_);
    finished_ = true;
  }
  done_.notify_one();
  watcher_.join();
}

OwnMainContext::OwnMainContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }

OwnMainContext::~OwnMainContext() {
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

Error edsError(std::string_view what, const GError* error, const Deadline& deadline) {
  if (deadline.passed() || (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)))
    return Error::failure(std::string(what), "evolution-data-server did not answer within " +
                                                 std::to_string(deadline.limit().count()) + " s");
  if (!error) return Error::failure(std::string(what), "evolution-data-server gave no reason");
  // A D-Bus error's message starts with its name ("GDBus.Error:org.…: "); the rest is the reason.
  const auto copy = adoptUnique(g_error_copy(error));
  GError* stripped = copy.get();
  g_dbus_error_strip_remote_error(stripped);
  return Error::failure(std::string(what), stripped->message);
}

Result<Ref<ESourceRegistry>> openRegistry(const Deadline& deadline) {
  const auto bus = TRY(sessionBus(deadline));
  TRY(startService(bus.get(), kRegistryName, "evolution-data-server's source registry", deadline));
  CallError error;
  auto registry = Ref<ESourceRegistry>::adopt(e_source_registry_new_sync(deadline.cancellable(), error.out()));
  if (!registry) return fail(edsError("cannot open evolution-data-server's source registry", error.get(), deadline));
  return registry;
}

// The factory's answer for a source it has not heard of (G_IO_ERROR_NOT_FOUND, carried over the
// bus; its text where the bus did not carry the code).
namespace {
bool unknownSource(const GError* error) {
  return error && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND) ||
                   std::string_view(error->message).find("No such source") != std::string_view::npos);
}
}  // namespace

Result<Ref<ECalClient>> openCalendar(ESource* source, const Deadline& deadline) {
  const auto bus = TRY(sessionBus(deadline));
  TRY(startService(bus.get(), kCalendarName, "evolution-data-server's calendar factory", deadline));
  CallError error;
  // A source just made reaches the calendar factory through the factory's own view of the
  // registry, a moment after the registry answered us; until then the factory says it has no such
  // source. Asked again a little later, for a few seconds at most and within the deadline.
  constexpr auto kUnknownSourceWait = std::chrono::milliseconds(50);
  constexpr int kUnknownSourceTries = 100;
  for (int tries = 1;; ++tries) {
    // A local calendar has no remote store to wait for: -1 opens it without waiting to be online.
    EClient* client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, static_cast<guint32>(-1),
                                                deadline.cancellable(), error.out());
    if (client) return Ref<ECalClient>::adopt(E_CAL_CLIENT(client));
    if (!unknownSource(error.get()) || tries == kUnknownSourceTries || deadline.passed())
      return fail(edsError("cannot open the calendar in evolution-data-server", error.get(), deadline));
    std::this_thread::sleep_for(kUnknownSourceWait);
  }
}

}  // namespace vork::host::eds
