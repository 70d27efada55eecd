#include "host/tray/TrayItem.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <utility>

#include "base/Handles.h"
#include "host/tray/BusHandles.h"
#include "host/tray/OwnWatcher.h"

namespace vork::host {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// A registration that no host reads within this time is made again, this many times at most: a
// host that lost it (GNOME's extension drops an item whose first reading failed) sees it anew.
constexpr guint kUnreadSeconds = 3;
constexpr int kMostRegistrations = 4;

// Where the item stands with the watcher that owns the name now.
enum class Registration { none, asked, accepted, refused };

bool cancelled(const GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

// The interface as hosts read it (KDE's StatusNotifierItem, with the label of the Ayatana
// extension that GNOME's AppIndicator extension shows beside the icon, and the accessible
// descriptions that screen readers are given for the icon).
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <property name="XAyatanaLabelGuide" type="s" access="read"/>
    <property name="IconAccessibleDesc" type="s" access="read"/>
    <property name="AttentionAccessibleDesc" type="s" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
  </interface>
</node>)xml";

GVariant* pixmaps(const std::vector<TrayPixmap>& icon) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const TrayPixmap& p : icon) {
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.argb.data(), p.argb.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", p.width, p.height, bytes);
  }
  return g_variant_builder_end(&builder);
}

}  // namespace

struct TrayItem::Impl {
  TrayItemHandlers handlers;
  std::string activationToken;  // given for the next Activate
  Ref<GDBusConnection> bus;
  Ref<GCancellable> cancellable = Ref<GCancellable>::adopt(g_cancellable_new());
  Unique<GDBusNodeInfo> node;
  guint object = 0;
  guint watch = 0;
  guint watcherSignals = 0;
  guint unreadTimer = 0;
  gulong closedHandler = 0;
  std::string busName;
  std::optional<TrayLook> look;
  std::unique_ptr<OwnWatcher> ownWatcher;  // serves the watcher where a host waits for one

  // The watcher: its owner ("" for none; nullopt until the bus has said), what became of the
  // registration with it, and whether it has a host (nullopt until it has answered).
  std::optional<std::string> watcherOwner;
  Registration registration = Registration::none;
  std::optional<bool> hostRegistered;
  int registrations = 0;  // made with this owner
  bool read = false;      // a property was read since the last registration
  std::optional<TrayHosting> told;

  ~Impl() {
    g_cancellable_cancel(cancellable.get());
    if (unreadTimer) g_source_remove(unreadTimer);
    if (watcherSignals) g_dbus_connection_signal_unsubscribe(bus.get(), watcherSignals);
    if (watch) g_bus_unwatch_name(watch);
    ownWatcher.reset();
    if (object) g_dbus_connection_unregister_object(bus.get(), object);
    if (closedHandler) g_signal_handler_disconnect(bus.get(), closedHandler);
  }

  GVariant* property(const char* name) const {
    const TrayLook empty;
    const TrayLook& l = look ? *look : empty;
    const std::string_view n(name);
    if (n == "Category") return g_variant_new_string("ApplicationStatus");
    if (n == "Id") return g_variant_new_string("vork-widget");
    // What a screen reader says for the item. GNOME's AppIndicator extension names its button by
    // IconAccessibleDesc, and by Title when the item needs attention (it looks for that state's
    // description under another name): all three carry today's sentence. Before the first look,
    // the program's name.
    if (n == "Title") return g_variant_new_string(l.texts.spoken.empty() ? "VORK" : l.texts.spoken.c_str());
    if (n == "IconAccessibleDesc" || n == "AttentionAccessibleDesc")
      return g_variant_new_string(l.texts.spoken.c_str());
    if (n == "Status") return g_variant_new_string(std::string(trayStatusName(l.status)).c_str());
    if (n == "WindowId") return g_variant_new_int32(0);
    // Today's icon by name too, from the item's own folder: some hosts draw names only (MATE), and
    // those that prefer a name find the same icon as the pixmaps.
    if (n == "IconName") return g_variant_new_string(l.iconName.c_str());
    if (n == "AttentionIconName") return g_variant_new_string(l.attentionIconName.c_str());
    if (n == "IconThemePath") return g_variant_new_string(l.iconThemePath.c_str());
    if (n == "OverlayIconName" || n == "AttentionMovieName") return g_variant_new_string("");
    if (n == "IconPixmap") return pixmaps(l.icon);
    // Hosts that mark NeedsAttention at all (Plasma, Xfce) do it by showing this icon instead: it
    // must differ from the icon at a glance.
    if (n == "AttentionIconPixmap") return pixmaps(l.attentionIcon);
    if (n == "OverlayIconPixmap") return pixmaps({});
    if (n == "ToolTip")
      return g_variant_new("(s@a(iiay)ss)", "", pixmaps({}), l.texts.tooltipTitle.c_str(), l.texts.tooltipBody.c_str());
    if (n == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (n == "Menu") return g_variant_new_object_path(kMenuPath);
    if (n == "XAyatanaLabel") return g_variant_new_string(l.texts.label.c_str());
    // The widest label it will show, so that the panel keeps one width for every crew.
    if (n == "XAyatanaLabelGuide") return g_variant_new_string("甲班");
    return nullptr;
  }

  void call(const char* method, GVariant* args, GDBusMethodInvocation* invocation) {
    const std::string_view name(method);
    if (name == "ProvideXdgActivationToken") {
      // Plasma gives the token just before the Activate it is for (xdg-activation-v1): what the
      // click starts may then come to the front on Wayland.
      const char* token = nullptr;
      g_variant_get(args, "(&s)", &token);
      activationToken = token;
    } else if (name == "Activate" && handlers.activate) {
      handlers.activate(std::exchange(activationToken, {}));
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void emit(const char* signal, GVariant* parameters = nullptr) {
    g_dbus_connection_emit_signal(bus.get(), nullptr, kItemPath, kItemInterface, signal, parameters, nullptr);
  }

  std::string uniqueName() const { return g_dbus_connection_get_unique_name(bus.get()); }

  // Whether a watcher's item id is this item: a watcher names it by the service it was given or
  // the sender's unique name, with the path after '/' (KDE) or '@' (GNOME's extension), or alone.
  bool isThisItem(std::string_view id) const {
    for (const std::string& name : {uniqueName(), busName}) {
      if (!id.starts_with(name)) continue;
      const std::string_view rest = id.substr(name.size());
      if (rest.empty() || rest[0] == '/' || rest[0] == '@') return true;
    }
    return false;
  }

  // What the handler is told: nothing until the bus and the watcher (ours or the session's) have
  // answered, so that a panel with both kinds of tray (Xfce's) is never taken for one without.
  void tellHosting() {
    if (!watcherOwner || !ownWatcher->settled()) return;
    TrayHosting now = TrayHosting::unhosted;
    if (watcherOwner->empty()) {
      if (ownWatcher->owned()) return;  // its name is on its way
    } else {
      switch (registration) {
        case Registration::none:
        case Registration::asked:
          return;
        case Registration::accepted:
          if (!hostRegistered) return;
          now = *hostRegistered ? TrayHosting::hosted : TrayHosting::unhosted;
          break;
        case Registration::refused:
          break;
      }
    }
    if (told == now) return;
    told = now;
    if (handlers.hosting) handlers.hosting(now);
  }

  void watcherAppeared(const char* owner) {
    watcherOwner = owner;
    registration = Registration::none;
    hostRegistered.reset();
    registrations = 0;
    registerWith();
  }

  void watcherVanished() {
    watcherOwner = "";
    registration = Registration::none;
    hostRegistered.reset();
    stopUnreadTimer();
    tellHosting();
  }

  void stopUnreadTimer() {
    if (unreadTimer) g_source_remove(std::exchange(unreadTimer, 0));
  }

  // Tells the watcher that owns the name where the item is: under the connection's unique name.
  // GNOME's AppIndicator extension watches a well-known name it is given apart from its proxy, and
  // that watch's first answer empties the proxy's Id and Menu when it comes after the proxy's
  // first reading; the next reading then fails ("Argument two may not be null") and the item is
  // dropped. A unique name gives it nothing to watch. A watcher that refuses is reported, not
  // fatal: the next watcher may take it.
  void registerWith() {
    if (!watcherOwner || watcherOwner->empty()) return;
    ++registrations;
    registration = Registration::asked;
    read = false;
    struct Call {
      Impl* self;
      std::string owner;
    };
    g_dbus_connection_call(
        bus.get(), watcherOwner->c_str(), kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", uniqueName().c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
          const std::unique_ptr<Call> call(static_cast<Call*>(data));
          GError* raw = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
          const Unique<GError> error = adoptUnique(raw);
          if (reply) g_variant_unref(reply);
          if (cancelled(error.get())) return;
          Impl& s = *call->self;
          if (s.watcherOwner != call->owner) return;  // a registration with a watcher that is gone
          if (error) {
            std::fprintf(stderr, "VORKWidget: the tray's watcher refused the item: %s\n", error->message);
            s.registration = Registration::refused;
            s.tellHosting();
            return;
          }
          s.registration = Registration::accepted;
          s.readHosts();
          s.awaitReading();
        },
        new Call{this, *watcherOwner});
  }

  // Registers again when nobody has read the item a while after its registration.
  void awaitReading() {
    stopUnreadTimer();
    if (registrations >= kMostRegistrations) return;
    unreadTimer = g_timeout_add_seconds(
        kUnreadSeconds,
        [](gpointer self) {
          Impl& s = *static_cast<Impl*>(self);
          s.unreadTimer = 0;
          if (!s.read) s.registerWith();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  // Asks the watcher whether a host shows its items. A watcher without the property took the item
  // all the same: it counts as one with a host.
  void readHosts() {
    struct Call {
      Impl* self;
      std::string owner;
    };
    g_dbus_connection_call(
        bus.get(), watcherOwner->c_str(), kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, -1, cancellable.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
          const std::unique_ptr<Call> call(static_cast<Call*>(data));
          GError* raw = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
          const Unique<GError> error = adoptUnique(raw);
          if (cancelled(error.get())) {
            if (reply) g_variant_unref(reply);
            return;
          }
          Impl& s = *call->self;
          bool hosted = true;
          if (reply) {
            GVariant* value = nullptr;
            g_variant_get(reply, "(v)", &value);
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) hosted = g_variant_get_boolean(value);
            g_variant_unref(value);
            g_variant_unref(reply);
          }
          if (s.watcherOwner != call->owner) return;
          s.hostRegistered = hosted;
          s.tellHosting();
        },
        new Call{this, *watcherOwner});
  }

  // The watcher's own signals: a host come or gone, and this item dropped while it still runs.
  void watcherSignal(const char* sender, const char* member, GVariant* args) {
    if (!watcherOwner || *watcherOwner != sender) return;
    const std::string_view name(member);
    if (name == "StatusNotifierHostRegistered" || name == "StatusNotifierHostUnregistered") {
      if (registration == Registration::accepted) readHosts();
    } else if (name == "StatusNotifierItemUnregistered" && g_variant_is_of_type(args, G_VARIANT_TYPE("(s)"))) {
      const char* id = nullptr;
      g_variant_get(args, "(&s)", &id);
      if (isThisItem(id) && registrations < kMostRegistrations) registerWith();
    }
  }
};

TrayItem::TrayItem() : impl_(std::make_unique<Impl>()) {}
TrayItem::~TrayItem() = default;

GDBusConnection* TrayItem::bus() const { return impl_->bus.get(); }

Result<std::unique_ptr<TrayItem>> TrayItem::create(TrayItemHandlers handlers) {
  GError* raw = nullptr;
  const auto bus = Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  if (const Unique<GError> error = adoptUnique(raw)) return fail(Error::failure("no session bus", error->message));
  // A closed bus ends the item, not the process at once: the loop ends it in its own way.
  g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  return create(std::move(handlers), bus.get());
}

Result<std::unique_ptr<TrayItem>> TrayItem::create(TrayItemHandlers handlers, GDBusConnection* bus) {
  std::unique_ptr<TrayItem> item(new TrayItem());
  Impl& s = *item->impl_;
  s.handlers = std::move(handlers);
  s.bus = Ref<GDBusConnection>::retain(bus);
  GError* raw = nullptr;
  s.closedHandler = g_signal_connect_swapped(s.bus.get(), "closed", G_CALLBACK(+[](Impl* self) {
                                               if (self->handlers.busGone) self->handlers.busGone();
                                             }),
                                             &s);

  s.node = adoptUnique(g_dbus_node_info_new_for_xml(kIntrospection, nullptr));
  if (!s.node) fatal("the tray item's introspection does not parse");
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* args,
         GDBusMethodInvocation* invocation,
         gpointer self) { static_cast<Impl*>(self)->call(method, args, invocation); },
      [](GDBusConnection*, const char*, const char*, const char*, const char* name, GError** error,
         gpointer self) -> GVariant* {
        auto& impl = *static_cast<Impl*>(self);
        impl.read = true;  // a host is reading it
        GVariant* value = impl.property(name);
        if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
        return value;
      },
      nullptr,
      {}};
  s.object =
      g_dbus_connection_register_object(s.bus.get(), kItemPath, s.node->interfaces[0], &vtable, &s, nullptr, &raw);
  if (const Unique<GError> error = adoptUnique(raw))
    return fail(Error::failure("cannot put the tray item on the bus", error->message));

  // The name hosts know the item by: the convention's, with this process's id.
  s.busName = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
  GVariant* reply =
      g_dbus_connection_call_sync(s.bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", g_variant_new("(su)", s.busName.c_str(), 4u /* DO_NOT_QUEUE */),
                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw);
  if (const Unique<GError> error = adoptUnique(raw))
    return fail(Error::failure("cannot take the bus name " + s.busName, error->message));
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  if (answer != 1 /* PRIMARY_OWNER */) return fail(Error::failure("the bus name " + s.busName + " is taken"));

  return item;
}

void TrayItem::registerWithWatchers() {
  Impl& s = *impl_;
  if (s.watch) return;
  s.ownWatcher = OwnWatcher::start(s.bus.get(), [&s] { s.tellHosting(); });
  s.watcherSignals = g_dbus_connection_signal_subscribe(
      s.bus.get(), nullptr, kWatcherName, nullptr, kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char* sender, const char*, const char*, const char* member, GVariant* args,
         gpointer self) { static_cast<Impl*>(self)->watcherSignal(sender, member, args); },
      &s, nullptr);
  // GLib calls `vanished` and then `appeared` when the watcher's name changes hands, so that a new
  // watcher is told of the item as a first one is.
  s.watch = g_bus_watch_name_on_connection(
      s.bus.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char* owner, gpointer self) {
        static_cast<Impl*>(self)->watcherAppeared(owner);
      },
      [](GDBusConnection*, const char*, gpointer self) { static_cast<Impl*>(self)->watcherVanished(); }, &s, nullptr);
}

void TrayItem::show(const TrayLook& look) {
  Impl& s = *impl_;
  const std::optional<TrayLook> before = std::move(s.look);
  s.look = look;
  if (!before) return;  // nobody has read the item yet: nothing to announce
  // The accessible descriptions have no signals of their own: hosts read them again with their
  // icon's (GNOME's extension on NewIcon, as libayatana-appindicator announces them).
  const bool spokenChanged = before->texts.spoken != look.texts.spoken;
  if (spokenChanged || before->icon != look.icon || before->iconName != look.iconName ||
      before->iconThemePath != look.iconThemePath)
    s.emit("NewIcon");
  if (spokenChanged || before->attentionIcon != look.attentionIcon ||
      before->attentionIconName != look.attentionIconName)
    s.emit("NewAttentionIcon");
  if (spokenChanged || before->texts.label != look.texts.label) s.emit("NewTitle");
  if (before->texts.label != look.texts.label)
    s.emit("XAyatanaNewLabel", g_variant_new("(ss)", look.texts.label.c_str(), "甲班"));
  if (before->texts.tooltipTitle != look.texts.tooltipTitle || before->texts.tooltipBody != look.texts.tooltipBody)
    s.emit("NewToolTip");
  if (before->status != look.status)
    s.emit("NewStatus", g_variant_new("(s)", std::string(trayStatusName(look.status)).c_str()));
}

}  // namespace vork::host
