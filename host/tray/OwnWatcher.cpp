/*
 * Serves a StatusNotifierWatcher on a GDBus connection and claims its well-known name only when a
 * host needs one and nobody holds it. Name changes, method calls and bus replies all arrive as
 * GLib callbacks that update one Impl, whose claim field decides what may happen next. Every
 * change of a name's owner ends in decide(), which may ask for the name, and in checkQueue(),
 * which may give it up. Subscriptions are made before the bus's names are listed, and nothing is
 * claimed until that list has been answered.
 */
#include "host/tray/OwnWatcher.h"

#include <gio/gio.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/Error.h"
#include "base/Handles.h"
#include "host/tray/BusHandles.h"

namespace vork::host {
namespace {

// Serves as both the bus name to claim and the interface name of the signals in emit().
constexpr const char* kName = "org.kde.StatusNotifierWatcher";
constexpr const char* kPath = "/StatusNotifierWatcher";
constexpr const char* kHostPrefix = "org.kde.StatusNotifierHost-";
constexpr const char* kDefaultItemPath = "/StatusNotifierItem";
// A client on the bus may register as many items as it likes; beyond this many the watcher says no
// rather than grow without end.
constexpr std::size_t kMostItems = 256;
// The owner of the watcher's name when the bus's list shows it taken: someone else's, whose unique
// name the list does not give (it is never this watcher's before the list is read).
constexpr const char* kAnotherOwner = "(another)";

// The interface must stay the first in the node, since start() registers interfaces[0]. A member
// added here also needs its branch in call() or property(), which match by the same spelling.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>)xml";

// Where the name stands for this watcher.
enum class Claim { none, asking, owned, releasing };

// An item as hosts read it ("service/path"), and the bus name whose leaving ends it.
struct Item {
  std::string id;
  std::string busName;
};

// Tells a call cut short by the destructor from one that failed: after a cancelled one the Impl
// may already be freed.
bool cancelled(const GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

}  // namespace

// GLib holds this struct's address as callback data, so it lives on the heap behind impl_ and
// stays put while the OwnWatcher's pointer is moved about.
struct OwnWatcher::Impl {
  Ref<GDBusConnection> bus;
  // Shared by busCall() and the NameHasOwner question; cancelling it is what keeps late replies
  // away from a destroyed Impl.
  Ref<GCancellable> cancellable = Ref<GCancellable>::adopt(g_cancellable_new());
  std::function<void()> onSettled;
  Unique<GDBusNodeInfo> node;
  guint object = 0;
  guint ownerChanges = 0;
  guint nameLost = 0;

  // Set by the reply to ListNames. Until then ownerChanged() records what it hears, but decide()
  // asks for nothing and settled() is false.
  bool namesKnown = false;
  std::string watcherOwner;  // the name's owner, "" for none
  // `asking` and `releasing` last while a RequestName or ReleaseName is unanswered; they keep a
  // second request from starting and hold back onSettled.
  Claim claim = Claim::none;
  // Kept apart from hostsRegistered because a host counts by its name alone, even if it never
  // calls RegisterStatusNotifierHost.
  std::set<std::string> hostsOnBus;                    // names that start with kHostPrefix
  std::map<std::string, std::string> hostsRegistered;  // service → the sender that registered it
  std::vector<Item> items;

  ~Impl() {
    // Comes first so that each pending reply finishes as cancelled and returns before it touches
    // this object.
    g_cancellable_cancel(cancellable.get());
    if (ownerChanges) g_dbus_connection_signal_unsubscribe(bus.get(), ownerChanges);
    if (nameLost) g_dbus_connection_signal_unsubscribe(bus.get(), nameLost);
    if (object) g_dbus_connection_unregister_object(bus.get(), object);
    // The name goes with the connection's end, or with this process: a real watcher queued for it
    // then takes it. While the connection lives on (a test's), let it go now.
    if (claim == Claim::owned && !g_dbus_connection_is_closed(bus.get()))
      g_dbus_connection_call(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "ReleaseName", g_variant_new("(s)", kName), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                             nullptr, nullptr);
  }

  std::string ownName() const { return g_dbus_connection_get_unique_name(bus.get()); }
  bool anyHost() const { return !hostsOnBus.empty() || !hostsRegistered.empty(); }
  bool settled() const { return namesKnown && (claim == Claim::none || claim == Claim::owned); }

  // Signals go out only while the name is owned. `args` is normally a floating variant that the
  // emission consumes, so the early return must sink and unref it or it would leak.
  void emit(const char* signal, GVariant* args = nullptr) {
    if (claim != Claim::owned) {
      if (args) g_variant_unref(g_variant_ref_sink(args));
      return;
    }
    g_dbus_connection_emit_signal(bus.get(), nullptr, kPath, kName, signal, args, nullptr);
  }

  void tellSettled() {
    if (settled() && onSettled) onSettled();
  }

  // Takes the name when a host waits for a watcher and nobody is one.
  void decide() {
    // All four conditions matter: before the names are known an empty watcherOwner proves nothing,
    // and any claim but `none` means the name is held or a request is under way.
    if (namesKnown && claim == Claim::none && watcherOwner.empty() && anyHost()) {
      claim = Claim::asking;
      busCall("RequestName", g_variant_new("(su)", kName, 1u | 4u /* ALLOW_REPLACEMENT | DO_NOT_QUEUE */),
              [](Impl& s, GVariant* reply, const GError*) {
                // Stays 0 when the call fails, which then counts as a refusal. An answer of 3, the
                // name already has an owner, likewise gives Claim::none, and the next owner change
                // brings decide() round again.
                guint32 answer = 0;
                if (reply) g_variant_get(reply, "(u)", &answer);
                s.claim = answer == 1 /* PRIMARY_OWNER */ ? Claim::owned : Claim::none;
                // Recorded at once, without waiting for NameOwnerChanged. After a NameLost this
                // non-empty value also keeps decide() from asking again before the new owner is
                // announced.
                if (s.claim == Claim::owned) s.watcherOwner = s.ownName();
                s.tellSettled();
              });
      return;
    }
    // Reached when there is nothing to ask for; while a request is still unanswered settled() is
    // false and nobody is told.
    tellSettled();
  }

  // A watcher of the session's own waiting in the name's queue is given the name.
  void checkQueue() {
    if (claim != Claim::owned) return;
    busCall("ListQueuedOwners", g_variant_new("(s)", kName), [](Impl& s, GVariant* reply, const GError*) {
      // The claim is checked again because the name may have been lost or released between the
      // question and this reply.
      if (!reply || s.claim != Claim::owned) return;
      GVariantIter* iter = nullptr;
      g_variant_get(reply, "(as)", &iter);
      bool other = false;
      // The list includes the current owner, so this connection's own unique name is passed over;
      // any other entry is a watcher waiting its turn.
      for (const char* owner = nullptr; g_variant_iter_next(iter, "&s", &owner);)
        if (owner != s.ownName()) other = true;
      g_variant_iter_free(iter);
      if (other) s.release();
    });
  }

  // The claim changes before the call is sent, so emit() falls silent and the NameLost that
  // follows is ignored by lost(). Items are dropped without an Unregistered signal each.
  void release() {
    claim = Claim::releasing;
    items.clear();
    busCall("ReleaseName", g_variant_new("(s)", kName), [](Impl& s, GVariant*, const GError*) {
      s.claim = Claim::none;
      s.decide();
    });
  }

  // May be reached twice for one loss, from NameLost and from ownerChanged(); the check on the
  // claim makes the second do nothing.
  void lost() {
    if (claim != Claim::owned) return;
    claim = Claim::none;
    items.clear();
    decide();
  }

  using Reply = void (*)(Impl&, GVariant* reply, const GError* error);

  // An asynchronous call to the bus itself; `done` is not called once this watcher is gone.
  void busCall(const char* method, GVariant* args, Reply done) {
    struct Call {
      Impl* self;
      Reply done;
    };
    g_dbus_connection_call(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args, nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, cancellable.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
          const std::unique_ptr<Call> call(static_cast<Call*>(data));
          GError* raw = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
          const Unique<GError> error = adoptUnique(raw);
          // Must precede any use of call->self, which the destructor may have freed by now.
          if (cancelled(error.get())) return;
          call->done(*call->self, reply, error.get());
          if (reply) g_variant_unref(reply);
        },
        new Call{this, done});
  }

  void listNames() {
    busCall("ListNames", nullptr, [](Impl& s, GVariant* reply, const GError*) {
      if (reply) {
        GVariantIter* iter = nullptr;
        g_variant_get(reply, "(as)", &iter);
        for (const char* name = nullptr; g_variant_iter_next(iter, "&s", &name);) {
          const std::string n(name);
          if (n.starts_with(kHostPrefix)) s.hostsOnBus.insert(n);
          // An owner already learned from NameOwnerChanged is kept, as it is more exact than the
          // placeholder.
          if (n == kName && s.watcherOwner.empty()) s.watcherOwner = kAnotherOwner;
        }
        g_variant_iter_free(iter);
      }
      // Set even when ListNames failed, so that settling is not held up forever; later owner
      // changes still fill in the picture.
      s.namesKnown = true;
      s.decide();
    });
  }

  // Runs for every name on the bus, unique ones such as :1.42 included. An empty newOwner means
  // the name has left.
  void ownerChanged(const std::string& name, const std::string& newOwner) {
    // Taken before the sets change, so that the end of this method can tell whether the first host
    // came or the last one went.
    const bool hadHost = anyHost();
    if (name == kName) {
      watcherOwner = newOwner;
      if (newOwner.empty() && claim == Claim::owned) lost();
    }
    if (name.starts_with(kHostPrefix)) {
      if (newOwner.empty())
        hostsOnBus.erase(name);
      else
        hostsOnBus.insert(name);
    }
    if (newOwner.empty()) {
      // A host goes when either its service name or the connection that registered it leaves: one
      // registered by :1.42 as org.example.Host is erased by the end of either.
      std::erase_if(hostsRegistered, [&](const auto& h) { return h.first == name || h.second == name; });
      std::vector<std::string> gone;
      std::erase_if(items, [&](const Item& i) {
        if (i.busName != name) return false;
        gone.push_back(i.id);
        return true;
      });
      // Announced only after the items are erased, so a host that reads the property on hearing
      // this no longer finds them.
      for (const std::string& id : gone) emit("StatusNotifierItemUnregistered", g_variant_new("(s)", id.c_str()));
    }
    // With two hosts, one leaving changes nothing and sends nothing; only the step between none
    // and some does.
    if (anyHost() != hadHost) emit(anyHost() ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered");
    checkQueue();
    decide();
  }

  void registerItem(GVariant* args, GDBusMethodInvocation* invocation) {
    const char* service = nullptr;
    g_variant_get(args, "(&s)", &service);
    const std::string sender = g_dbus_method_invocation_get_sender(invocation);
    Item item;
    if (service[0] == '/') {
      // Ayatana's form: the object path on the caller's own connection.
      if (!g_variant_is_object_path(service))
        return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                     "not an object path");
      // Sender :1.42 with /org/example/Item gives the id :1.42/org/example/Item, and the item ends
      // with that connection.
      item = {sender + service, sender};
    } else if (g_dbus_is_name(service)) {
      // org.example.App becomes org.example.App/StatusNotifierItem. An empty service reaches
      // neither form and is refused below.
      item = {std::string(service) + kDefaultItemPath, service};
    } else {
      return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                   "neither a bus name nor an object path");
    }
    // An item already listed skips both the limit and the owner check and goes straight to
    // accept(), which announces it again.
    const bool known = std::ranges::any_of(items, [&](const Item& i) { return i.id == item.id; });
    if (!known && items.size() >= kMostItems)
      return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_LIMITS_EXCEEDED,
                                                   "too many items");
    // An item is kept only while its name has an owner: it is forgotten when that owner leaves.
    if (!known && item.busName != sender) {
      // Carries the request across the asynchronous call; the caller gets its answer only from the
      // callback. A sender registering its own unique name needs no such question, since it is on
      // the bus to call at all.
      struct Pending {
        Impl* self;
        Item item;
        GDBusMethodInvocation* invocation;
      };
      g_dbus_connection_call(
          bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
          g_variant_new("(s)", item.busName.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1,
          cancellable.get(),
          [](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<Pending> p(static_cast<Pending*>(data));
            GError* raw = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
            const Unique<GError> error = adoptUnique(raw);
            gboolean owned = FALSE;
            if (reply) {
              g_variant_get(reply, "(b)", &owned);
              g_variant_unref(reply);
            }
            // A cancelled call is answered here too, without touching p->self. A failed one leaves
            // `owned` FALSE and is refused the same way.
            if (cancelled(error.get()) || !owned)
              return g_dbus_method_invocation_return_error(p->invocation, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER,
                                                           "the item's name has no owner");
            p->self->accept(std::move(p->item), p->invocation);
          },
          new Pending{this, std::move(item), invocation});
      return;
    }
    accept(std::move(item), invocation);
  }

  // The id is looked up again because the same item may have been accepted while NameHasOwner was
  // unanswered.
  void accept(Item item, GDBusMethodInvocation* invocation) {
    // Told again when registered again: a host that missed the first time hears it now.
    if (std::ranges::none_of(items, [&](const Item& i) { return i.id == item.id; })) items.push_back(item);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    emit("StatusNotifierItemRegistered", g_variant_new("(s)", item.id.c_str()));
  }

  void registerHost(GVariant* args, GDBusMethodInvocation* invocation) {
    const char* service = nullptr;
    g_variant_get(args, "(&s)", &service);
    if (!g_dbus_is_name(service))
      return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                   "not a bus name");
    if (hostsRegistered.size() >= kMostItems && !hostsRegistered.contains(service))
      return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_LIMITS_EXCEEDED,
                                                   "too many hosts");
    // Registering the same service again replaces its sender and adds no entry, which is why the
    // limit above lets a known service through.
    hostsRegistered[service] = g_dbus_method_invocation_get_sender(invocation);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    emit("StatusNotifierHostRegistered");
  }

  void call(const char* method, GVariant* args, GDBusMethodInvocation* invocation) {
    const std::string_view name(method);
    if (name == "RegisterStatusNotifierItem")
      registerItem(args, invocation);
    else if (name == "RegisterStatusNotifierHost")
      registerHost(args, invocation);
    else
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s",
                                            method);
    // Run after refused calls as well: any call is an occasion to notice a watcher waiting in the
    // queue.
    checkQueue();
  }

  // Returns a floating variant for GLib to take over, or null for an unknown name, which the
  // getter in start() turns into a D-Bus error.
  GVariant* property(const char* name) const {
    const std::string_view n(name);
    if (n == "RegisteredStatusNotifierItems") {
      GVariantBuilder builder;
      g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
      for (const Item& i : items) g_variant_builder_add(&builder, "s", i.id.c_str());
      return g_variant_builder_end(&builder);
    }
    if (n == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(anyHost());
    if (n == "ProtocolVersion") return g_variant_new_int32(0);
    return nullptr;
  }
};

OwnWatcher::OwnWatcher() : impl_(std::make_unique<Impl>()) {}
OwnWatcher::~OwnWatcher() = default;

bool OwnWatcher::settled() const { return impl_->settled(); }
bool OwnWatcher::owned() const { return impl_->claim == Claim::owned; }

std::unique_ptr<OwnWatcher> OwnWatcher::start(GDBusConnection* bus, std::function<void()> settled) {
  std::unique_ptr<OwnWatcher> watcher(new OwnWatcher());
  // This reference outlives start() as the callbacks' user data; the destructor removes the object
  // and both subscriptions before the Impl goes.
  Impl& s = *watcher->impl_;
  s.bus = Ref<GDBusConnection>::retain(bus);
  s.onSettled = std::move(settled);

  s.node = adoptUnique(g_dbus_node_info_new_for_xml(kIntrospection, nullptr));
  if (!s.node) fatal("the watcher's introspection does not parse");
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* args,
         GDBusMethodInvocation* invocation,
         gpointer self) { static_cast<Impl*>(self)->call(method, args, invocation); },
      [](GDBusConnection*, const char*, const char*, const char*, const char* name, GError** error,
         gpointer self) -> GVariant* {
        GVariant* value = static_cast<Impl*>(self)->property(name);
        if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
        return value;
      },
      nullptr,
      {}};
  // Reachable only through this connection's own name until the watcher's name is ours.
  s.object = g_dbus_connection_register_object(bus, kPath, s.node->interfaces[0], &vtable, &s, nullptr, nullptr);

  // Subscribed before listNames() so that a name that comes or goes while the list is on its way
  // is not missed. No name filter is given, because items and hosts may leave under any name.
  s.ownerChanges = g_dbus_connection_signal_subscribe(
      bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus", nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* args, gpointer self) {
        const char *name = nullptr, *before = nullptr, *after = nullptr;
        g_variant_get(args, "(&s&s&s)", &name, &before, &after);
        static_cast<Impl*>(self)->ownerChanged(name, after);
      },
      &s, nullptr);
  // A real watcher that asked to replace this one has the name now.
  s.nameLost = g_dbus_connection_signal_subscribe(
      bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameLost", "/org/freedesktop/DBus", kName,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer self) {
        static_cast<Impl*>(self)->lost();
      },
      &s, nullptr);
  // Only sends the question: the watcher is returned unsettled, and the first decision comes later
  // from the main loop.
  s.listNames();
  return watcher;
}

}  // namespace vork::host
