#include "host/tray/TrayMenu.h"

#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <gio/gio.h>

#include <optional>
#include <string>

#include "base/Handles.h"

namespace vork::host {
namespace {

// The label of the choice that stands for no crew.
constexpr const char* kNoCrew = "不设";

// How many times the menu is asked whether it is there: each ask is a round trip through the bus,
// and the library's look-up of the bus ends within a few.
constexpr int kServedAsks = 500;

// Asks this process's own menu, at its path on its own connection, for its version; calls
// `ready` (and lets it go) once the menu answers or the asks run out.
struct ServedProbe {
  Ref<GDBusConnection> bus;
  std::string path;
  std::function<void()> ready;
  int asksLeft = kServedAsks;

  static void ask(ServedProbe* probe) {
    g_dbus_connection_call(probe->bus.get(), g_dbus_connection_get_unique_name(probe->bus.get()), probe->path.c_str(),
                           "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "com.canonical.dbusmenu", "Version"), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           -1, nullptr, answered, probe);
  }

  static void answered(GObject* source, GAsyncResult* result, gpointer data) {
    auto* probe = static_cast<ServedProbe*>(data);
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
    const Unique<GError> error = adoptUnique(raw);
    if (reply) g_variant_unref(reply);
    if (error && --probe->asksLeft > 0) {
      ask(probe);
      return;
    }
    const std::unique_ptr<ServedProbe> done(probe);
    done->ready();
  }
};

}  // namespace

struct TrayMenu::Impl {
  std::string path;
  TrayMenuHandlers handlers;
  Ref<DbusmenuServer> server;
  std::optional<TrayMenuState> shown;

  // What an item does when clicked, kept on the item itself: a new layout replaces the items, and
  // their handlers go with them.
  struct Click {
    Impl* menu;
    std::optional<TrayAction> action;
    std::optional<widget::Crew> crew;  // with no action: the crew it chooses (nothing: none)
  };

  DbusmenuMenuitem* item(DbusmenuMenuitem* parent, const std::string& label) {
    DbusmenuMenuitem* child = dbusmenu_menuitem_new();
    dbusmenu_menuitem_property_set(child, DBUSMENU_MENUITEM_PROP_LABEL, label.c_str());
    dbusmenu_menuitem_child_append(parent, child);
    g_object_unref(child);  // the parent holds it
    return child;
  }

  void clickable(DbusmenuMenuitem* item, Click click) {
    auto* kept = new Click(std::move(click));
    g_object_set_data_full(G_OBJECT(item), "vork-click", kept, [](gpointer p) { delete static_cast<Click*>(p); });
    g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                     G_CALLBACK(+[](DbusmenuMenuitem* self, guint, gpointer) {
                       const auto* c = static_cast<const Click*>(g_object_get_data(G_OBJECT(self), "vork-click"));
                       if (c->action)
                         c->menu->handlers.act(*c->action);
                       else
                         c->menu->handlers.chooseCrew(c->crew);
                     }),
                     nullptr);
  }

  void toggle(DbusmenuMenuitem* item, const char* type, Checked checked) {
    dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE, type);
    dbusmenu_menuitem_property_set_int(
        item, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
        checked == Checked::yes ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
  }

  void separator(DbusmenuMenuitem* parent) {
    DbusmenuMenuitem* s = item(parent, "");
    dbusmenu_menuitem_property_remove(s, DBUSMENU_MENUITEM_PROP_LABEL);
    dbusmenu_menuitem_property_set(s, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
  }

  Ref<DbusmenuMenuitem> build(const TrayMenuState& state) {
    auto root = Ref<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
    for (const std::string& day : state.days)
      dbusmenu_menuitem_property_set_bool(item(root.get(), day), DBUSMENU_MENUITEM_PROP_ENABLED, FALSE);
    separator(root.get());
    clickable(item(root.get(), "打开 VORK"), {this, TrayAction::openApp, {}});
    DbusmenuMenuitem* card = item(root.get(), "桌面卡片");
    toggle(card, DBUSMENU_MENUITEM_TOGGLE_CHECK, state.card);
    clickable(card, {this, TrayAction::toggleCard, {}});

    // The crews in the menu itself, under a heading, not in a submenu: Plasma opens no submenu of a
    // menu that touches the screen's right edge, where a tray's menu opens and the week's lines
    // make it reach.
    separator(root.get());
    dbusmenu_menuitem_property_set_bool(item(root.get(), crewHeading(state.crew)), DBUSMENU_MENUITEM_PROP_ENABLED,
                                        FALSE);
    // Check marks, not radio items: LXQt's menus draw no radio state at all, while every host draws
    // a check mark. The group stays a choice of one: exactly the chosen crew is checked, and
    // choosing another unchecks it, as the menu is built anew from the state.
    for (const std::optional<widget::Crew> crew : crewChoices()) {
      DbusmenuMenuitem* choice = item(root.get(), crew ? std::string(widget::crewText(*crew)) : kNoCrew);
      toggle(choice, DBUSMENU_MENUITEM_TOGGLE_CHECK, crew == state.crew ? Checked::yes : Checked::no);
      clickable(choice, {this, std::nullopt, crew});
    }

    // The reminder is for a crew: without one there is nothing to remind of.
    separator(root.get());
    DbusmenuMenuitem* reminder = item(root.get(), "提醒");
    toggle(reminder, DBUSMENU_MENUITEM_TOGGLE_CHECK, state.reminder);
    if (!state.crew) dbusmenu_menuitem_property_set_bool(reminder, DBUSMENU_MENUITEM_PROP_ENABLED, FALSE);
    clickable(reminder, {this, TrayAction::toggleReminder, {}});
    separator(root.get());
    clickable(item(root.get(), "退出"), {this, TrayAction::quit, {}});
    return root;
  }
};

TrayMenu::TrayMenu(const char* path, TrayMenuHandlers handlers) : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  impl_->handlers = std::move(handlers);
  impl_->server = Ref<DbusmenuServer>::adopt(dbusmenu_server_new(path));
}

TrayMenu::~TrayMenu() = default;

void TrayMenu::whenServed(std::function<void()> ready) {
  // The session bus is a process-wide connection: the one the item holds, and the library's.
  auto bus = Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) {
    ready();
    return;
  }
  ServedProbe::ask(new ServedProbe{std::move(bus), impl_->path, std::move(ready)});
}

void TrayMenu::show(const TrayMenuState& state) {
  if (impl_->shown == state) return;
  // A new root is a new layout: hosts that hold the old one hear LayoutUpdated and ask again.
  const Ref<DbusmenuMenuitem> root = impl_->build(state);
  dbusmenu_server_set_root(impl_->server.get(), root.get());
  impl_->shown = state;
}

}  // namespace vork::host
