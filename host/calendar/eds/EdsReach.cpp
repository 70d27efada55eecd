#include "EdsReach.h"

#include <string>

namespace vork::host::eds {
namespace {

// The registry's well-known name: the calendar factory and every client start from it.
constexpr const char* kRegistryName = "org.gnome.evolution.dataserver.Sources5";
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

// Whether the registry runs on `bus`, or the bus can start it.
Result<bool> registryReachable(GDBusConnection* bus, const Deadline& deadline) {
  const auto owned = TRY(askBus(bus, "NameHasOwner", g_variant_new("(s)", kRegistryName), "(b)", deadline));
  gboolean hasOwner = FALSE;
  g_variant_get(owned.get(), "(b)", &hasOwner);
  if (hasOwner) return true;
  const auto names = TRY(askBus(bus, "ListActivatableNames", nullptr, "(as)", deadline));
  Unique<GVariant> list = adoptUnique(g_variant_get_child_value(names.get(), 0));
  const gsize count = g_variant_n_children(list.get());
  for (gsize i = 0; i < count; ++i) {
    const char* name = nullptr;
    g_variant_get_child(list.get(), i, "&s", &name);
    if (std::string_view(name) == kRegistryName) return true;
  }
  return false;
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
  CallError error;
  auto bus = Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, deadline.cancellable(), error.out()));
  if (!bus) {
    auto reason = edsError(kNotThere, error.get(), deadline);
    reason.why = "there is no session bus (" + reason.why + ")";
    return fail(reason);
  }
  if (!TRY(registryReachable(bus.get(), deadline)))
    return fail(
        Error::failure(std::string(kNotThere), std::string("nothing on it answers for, or starts, ") + kRegistryName));
  auto registry = Ref<ESourceRegistry>::adopt(e_source_registry_new_sync(deadline.cancellable(), error.out()));
  if (!registry) return fail(edsError("cannot open evolution-data-server's source registry", error.get(), deadline));
  return registry;
}

Result<Ref<ECalClient>> openCalendar(ESource* source, const Deadline& deadline) {
  CallError error;
  // A local calendar has no remote store to wait for: -1 opens it without waiting to be online.
  EClient* client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, static_cast<guint32>(-1),
                                              deadline.cancellable(), error.out());
  if (!client) return fail(edsError("cannot open the calendar in evolution-data-server", error.get(), deadline));
  return Ref<ECalClient>::adopt(E_CAL_CLIENT(client));
}

}  // namespace vork::host::eds
