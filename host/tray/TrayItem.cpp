#include "host/tray/TrayItem.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <utility>

#include "base/Handles.h"

namespace vork {
template <>
struct FreeTraits<GDBusNodeInfo> {
  static void free(GDBusNodeInfo* p) { g_dbus_node_info_unref(p); }
};
}  // namespace vork

namespace vork::host {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// The interface as hosts read it (KDE's StatusNotifierItem, with the label of the Ayatana
// extension that GNOME's AppIndicator extension shows beside the icon).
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
  Unique<GDBusNodeInfo> node;
  guint object = 0;
  guint watch = 0;
  gulong closedHandler = 0;
  std::string busName;
  std::optional<TrayLook> look;

  ~Impl() {
    if (watch) g_bus_unwatch_name(watch);
    if (object) g_dbus_connection_unregister_object(bus.get(), object);
    if (closedHandler) g_signal_handler_disconnect(bus.get(), closedHandler);
  }

  GVariant* property(const char* name) const {
    const TrayLook empty;
    const TrayLook& l = look ? *look : empty;
    const std::string_view n(name);
    if (n == "Category") return g_variant_new_string("ApplicationStatus");
    if (n == "Id") return g_variant_new_string("vork-widget");
    if (n == "Title") return g_variant_new_string("VORK");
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

  // Tells the watcher at `owner` where the item is. A watcher that refuses is reported, not fatal:
  // the next watcher may take it.
  void registerWith(const char* owner) {
    g_dbus_connection_call(
        bus.get(), owner, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", busName.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
          GError* raw = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
          const Unique<GError> error = adoptUnique(raw);
          if (reply) g_variant_unref(reply);
          if (error) std::fprintf(stderr, "VORKWidget: the tray's watcher refused the item: %s\n", error->message);
        },
        nullptr);
  }
};

TrayItem::TrayItem() : impl_(std::make_unique<Impl>()) {}
TrayItem::~TrayItem() = default;

GDBusConnection* TrayItem::bus() const { return impl_->bus.get(); }

Result<std::unique_ptr<TrayItem>> TrayItem::create(TrayItemHandlers handlers) {
  std::unique_ptr<TrayItem> item(new TrayItem());
  Impl& s = *item->impl_;
  s.handlers = std::move(handlers);

  GError* raw = nullptr;
  s.bus = Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  if (const Unique<GError> error = adoptUnique(raw)) return fail(Error::failure("no session bus", error->message));
  // A closed bus ends the item, not the process at once: the loop ends it in its own way.
  g_dbus_connection_set_exit_on_close(s.bus.get(), FALSE);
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
        GVariant* value = static_cast<Impl*>(self)->property(name);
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
  // GLib calls `vanished` and then `appeared` when the watcher's name changes hands, so that a new
  // watcher is told of the item as a first one is.
  s.watch = g_bus_watch_name_on_connection(
      s.bus.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char* owner, gpointer self) {
        static_cast<Impl*>(self)->registerWith(owner);
      },
      nullptr, &s, nullptr);
}

void TrayItem::show(const TrayLook& look) {
  Impl& s = *impl_;
  const std::optional<TrayLook> before = std::move(s.look);
  s.look = look;
  if (!before) return;  // nobody has read the item yet: nothing to announce
  if (before->icon != look.icon || before->iconName != look.iconName || before->iconThemePath != look.iconThemePath)
    s.emit("NewIcon");
  if (before->attentionIcon != look.attentionIcon || before->attentionIconName != look.attentionIconName)
    s.emit("NewAttentionIcon");
  if (before->texts.label != look.texts.label) {
    s.emit("NewTitle");
    s.emit("XAyatanaNewLabel", g_variant_new("(ss)", look.texts.label.c_str(), "甲班"));
  }
  if (before->texts.tooltipTitle != look.texts.tooltipTitle || before->texts.tooltipBody != look.texts.tooltipBody)
    s.emit("NewToolTip");
  if (before->status != look.status)
    s.emit("NewStatus", g_variant_new("(s)", std::string(trayStatusName(look.status)).c_str()));
}

}  // namespace vork::host
