#include "host/search/SearchService.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <signal.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "base/Handles.h"
#include "host/launch/AppLaunch.h"
#include "host/remind/Notifier.h"
#include "host/search/SearchQuery.h"
#include "host/search/SearchResult.h"
#include "host/tray/BusHandles.h"
#include "widget/LunarSource.h"
#include "widget/ShanghaiDay.h"

namespace vork {
template <>
struct FreeTraits<GMainLoop> {
  static void free(GMainLoop* p) { g_main_loop_unref(p); }
};
}  // namespace vork

namespace vork::host {
namespace {

constexpr const char* kProgramName = "VORKWidgetSearch";

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.gnome.Shell.SearchProvider2">
    <method name="GetInitialResultSet">
      <arg type="as" name="terms" direction="in"/><arg type="as" name="results" direction="out"/>
    </method>
    <method name="GetSubsearchResultSet">
      <arg type="as" name="previous_results" direction="in"/><arg type="as" name="terms" direction="in"/>
      <arg type="as" name="results" direction="out"/>
    </method>
    <method name="GetResultMetas">
      <arg type="as" name="identifiers" direction="in"/><arg type="aa{sv}" name="metas" direction="out"/>
    </method>
    <method name="ActivateResult">
      <arg type="s" name="identifier" direction="in"/><arg type="as" name="terms" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="LaunchSearch">
      <arg type="as" name="terms" direction="in"/><arg type="u" name="timestamp" direction="in"/>
    </method>
  </interface>
</node>)";

// The overview asks for the metas of the few results it shows; each reads the month cache, so a
// call that asks for more than this many gets the first ones only, and stays short.
constexpr std::size_t kMostMetas = 100;

// How long the calls already sent are answered once the name is given back.
constexpr std::chrono::seconds kLastAnswers{1};

// What the user reads when VORK does not open from a result.
Notification openFailureNotice(AppOpenTrouble trouble) {
  switch (trouble) {
    case AppOpenTrouble::notInstalled:
      return {.summary = "无法打开 VORK：没有安装", .body = "请先安装 VORK，再从搜索结果打开。"};
    case AppOpenTrouble::cannotStart:
      return {.summary = "VORK 未能启动", .body = "请稍后再试。\n详情见系统日志。"};
  }
  return {.summary = "VORK 未能启动", .body = "详情见系统日志。"};
}

// The icon size a result names: the overview's list draws its icons at 24 points, 48 pixels at
// twice the scale, and scales a file icon down from there.
constexpr const char* kIconDirectory = "48x48/apps";

std::vector<std::string> stringsOf(GVariant* array) {
  std::vector<std::string> out;
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  const char* text = nullptr;
  while (g_variant_iter_next(&iter, "&s", &text)) out.emplace_back(text);
  return out;
}

GVariant* stringArray(const std::vector<std::string>& strings) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const std::string& s : strings) g_variant_builder_add(&builder, "s", s.c_str());
  return g_variant_builder_end(&builder);
}

struct Service {
  const SearchSetup& setup;
  Unique<GMainLoop> loop = adoptUnique(g_main_loop_new(nullptr, FALSE));
  guint idleTimer = 0;

  std::int64_t today() const { return widget::shanghaiDay(setup.provider.now()); }

  // Every call starts the idle time anew. A timer to the millisecond: GLib's timers in whole
  // seconds may fire up to a second early, which would end the provider while it is being asked.
  void touch() {
    if (idleTimer != 0) g_source_remove(idleTimer);
    idleTimer = g_timeout_add(
        static_cast<guint>(std::chrono::milliseconds(setup.idle).count()),
        +[](gpointer self) -> gboolean {
          auto& s = *static_cast<Service*>(self);
          s.idleTimer = 0;
          g_main_loop_quit(s.loop.get());
          return G_SOURCE_REMOVE;
        },
        this);
  }

  // The crew's icon, serialized as a GIcon: the PNG in the icon folder when it is there (a file
  // icon), else its name in the icon theme (the build installs the same PNGs into hicolor). The name
  // is the tray's (trayIconName). Both as the string form that g_icon_deserialize reads, so that no
  // GFile, and with it no GVfs daemon on the bus, is ever made here.
  GVariant* icon(widget::Crew crew) const {
    const std::string name = "vork-widget-" + std::string(widget::crewSlug(crew));
    const std::filesystem::path file = setup.icons / "hicolor" / kIconDirectory / (name + ".png");
    std::error_code error;
    const bool drawn = !setup.icons.empty() && file.is_absolute() && std::filesystem::is_regular_file(file, error);
    return g_variant_new_string(drawn ? file.c_str() : name.c_str());
  }

  GVariant* metas(const std::vector<std::string>& ids) const {
    const std::int64_t now = today();
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("aa{sv}"));
    std::size_t given = 0;
    for (const std::string& id : ids) {
      // An id that is not a day of ours has no meta: the overview drops it.
      const auto day = searchResultDay(id);
      if (!day) continue;
      if (++given > kMostMetas) break;
      const std::string lunar =
          ShiftData::cachedLunarLabel(widget::shanghaiNoon(*day), setup.provider.lunarSource()).value_or("");
      const SearchResult result = searchResult(now, *day, lunar);
      g_variant_builder_open(&builder, G_VARIANT_TYPE("a{sv}"));
      g_variant_builder_add(&builder, "{sv}", "id", g_variant_new_string(result.id.c_str()));
      g_variant_builder_add(&builder, "{sv}", "name", g_variant_new_string(result.name.c_str()));
      g_variant_builder_add(&builder, "{sv}", "description", g_variant_new_string(result.description.c_str()));
      g_variant_builder_add(&builder, "{sv}", "icon", icon(result.crew));
      g_variant_builder_close(&builder);
    }
    return g_variant_builder_end(&builder);
  }

  // A result or the search itself opened: VORK, as the tray's 打开 VORK opens it. What went wrong
  // goes to the log (the session's journal) and back to the caller, and the user reads what to do
  // in a notification, since the overview shows nothing of a failed call.
  void open(GDBusMethodInvocation* invocation) const {
    if (auto opened = openVork(setup.program, {}); !opened) {
      reportError(kProgramName, opened.error().error);
      postNotification(g_dbus_method_invocation_get_connection(invocation), openFailureNotice(opened.error().trouble));
      g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED,
                                                    opened.error().error.message().c_str());
      return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void call(const std::string& method, GVariant* args, GDBusMethodInvocation* invocation) {
    touch();
    if (method == "GetInitialResultSet" || method == "GetSubsearchResultSet") {
      const bool sub = method == "GetSubsearchResultSet";
      const Unique<GVariant> termsArg = adoptUnique(g_variant_get_child_value(args, sub ? 1 : 0));
      std::vector<std::string> ids;
      for (const std::int64_t day : searchDays(today(), stringsOf(termsArg.get()))) ids.push_back(searchResultId(day));
      if (sub) {
        // A narrower search only drops days (see SearchQuery.h); what was not among the previous
        // results stays out, as the overview expects of a subsearch.
        const Unique<GVariant> previousArg = adoptUnique(g_variant_get_child_value(args, 0));
        const std::vector<std::string> given = stringsOf(previousArg.get());
        const std::unordered_set<std::string> previous(given.begin(), given.end());
        std::erase_if(ids, [&](const std::string& id) { return !previous.contains(id); });
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@as)", stringArray(ids)));
    } else if (method == "GetResultMetas") {
      const Unique<GVariant> idsArg = adoptUnique(g_variant_get_child_value(args, 0));
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@aa{sv})", metas(stringsOf(idsArg.get()))));
    } else if (method == "ActivateResult" || method == "LaunchSearch") {
      open(invocation);
    } else {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s",
                                            method.c_str());
    }
  }
};

// The name, asked for and given back synchronously: a call routed to it before it is given back
// is already in this connection's queue when the answer comes, and is served (see serveSearch).
Result<> requestName(GDBusConnection* bus) {
  GError* raw = nullptr;
  // DO_NOT_QUEUE (4): a second provider ends at once rather than wait in line.
  const Unique<GVariant> reply = adoptUnique(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", kSearchBusName, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
  if (!reply) {
    const Unique<GError> error = adoptUnique(raw);
    return fail(Error::failure(std::string("cannot own ") + kSearchBusName, error->message));
  }
  guint32 answer = 0;
  g_variant_get(reply.get(), "(u)", &answer);
  if (answer != 1 && answer != 4)  // primary owner, or already it
    return fail(Error::failure(std::string("cannot own ") + kSearchBusName, "another program owns it"));
  return {};
}

void releaseName(GDBusConnection* bus) {
  const Unique<GVariant> reply = adoptUnique(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", kSearchBusName), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
}

}  // namespace

Result<> serveSearch(const SearchSetup& setup) {
  GError* raw = nullptr;
  const auto bus = Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  if (!bus) {
    const Unique<GError> error = adoptUnique(raw);
    return fail(Error::failure("cannot reach the session bus", error->message));
  }
  // The bus going away ends the loop here, rather than the process from inside GDBus.
  g_dbus_connection_set_exit_on_close(bus.get(), FALSE);

  Service service{.setup = setup};
  const auto node = adoptUnique(g_dbus_node_info_new_for_xml(kIntrospection, nullptr));
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* args,
         GDBusMethodInvocation* invocation,
         gpointer self) { static_cast<Service*>(self)->call(method, args, invocation); },
      nullptr,
      nullptr,
      {}};
  const guint object = g_dbus_connection_register_object(bus.get(), kSearchObjectPath, node->interfaces[0], &vtable,
                                                         &service, nullptr, &raw);
  if (object == 0) {
    const Unique<GError> error = adoptUnique(raw);
    return fail(Error::failure("cannot serve the search provider", error->message));
  }
  const gulong closed = g_signal_connect_swapped(
      bus.get(), "closed", G_CALLBACK(+[](GMainLoop* loop) { g_main_loop_quit(loop); }), service.loop.get());
  const auto quitOn = [&](int signal) {
    return g_unix_signal_add(
        signal,
        +[](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_CONTINUE;
        },
        service.loop.get());
  };
  const guint terms = quitOn(SIGTERM);
  const guint interrupts = quitOn(SIGINT);

  auto owned = requestName(bus.get());
  if (owned) {
    service.touch();
    g_main_loop_run(service.loop.get());
    if (!g_dbus_connection_is_closed(bus.get())) {
      releaseName(bus.get());
      // The calls that reached the name before it was given back are answered; later ones start a
      // new provider. A client that goes on calling this connection by its own name does not keep
      // it from ending: the answering stops after a second.
      const auto until = std::chrono::steady_clock::now() + kLastAnswers;
      while (std::chrono::steady_clock::now() < until && g_main_context_iteration(nullptr, FALSE)) {
      }
      g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
    }
  }
  if (service.idleTimer != 0) g_source_remove(service.idleTimer);
  g_source_remove(terms);
  g_source_remove(interrupts);
  g_signal_handler_disconnect(bus.get(), closed);
  g_dbus_connection_unregister_object(bus.get(), object);
  return owned;
}

}  // namespace vork::host
