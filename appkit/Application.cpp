#include "appkit/Application.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "appkit/Display.h"
#include "appkit/Gpu.h"
#include "appkit/NativeApplication.h"
#include "appkit/SessionBus.h"
#include "base/Handles.h"

namespace vork::appkit {

void Application::quit() { g_application_quit(G_APPLICATION(native_.app)); }

namespace {

struct Running {
  Application::Native native;
  std::unique_ptr<Application> application;
  std::shared_ptr<ApplicationDelegate> delegate;
  std::optional<Result<>> launched;  // the delegate's launch, once it has run
};

void activate(Running* r) {
  if (r->launched) {
    // Started again while running (a second VORK handing over through the session bus, or the
    // desktop): bring the existing window forward rather than open a second shell.
    if (GtkWindow* w = gtk_application_get_active_window(r->native.app)) gtk_window_present(w);
    return;
  }
  r->launched = r->delegate->applicationDidFinishLaunching(*r->application);
  // A window the failed launch may have shown would keep the loop running: nothing is left to do.
  if (!*r->launched) g_application_quit(G_APPLICATION(r->native.app));
}

}  // namespace

namespace {

// Without a GPU, GTK's GL renderer runs on Mesa's software rasteriser: measured here, that
// costs about two seconds at start and over 100 MB of memory for a window whose only own
// drawing is the header bar, while GTK's Cairo renderer draws the same window with neither.
// Machines with a GPU keep GTK's default; a renderer the user chose always wins.
//
// With the Cairo renderer GDK has no use for OpenGL, yet it still starts Mesa (GLX) as it opens
// an X11 display, only to pick a window visual: a second start of the software driver beside the
// one WebKit makes for the web view, on the way to the page's first load. Measured here, turning
// it off took 120-300 ms off gtk_init and about a tenth off the start to the first load. The
// switch moved from GDK_DEBUG to GDK_DISABLE in GTK 4.16; variables the user set are left alone.
//
// The same holds for the web view, whose web process then paints without compositing (see
// webview/): with nothing composited there is no GPU buffer to hand over, yet WebKit's DMA-BUF
// renderer still brings up EGL and probes for one as the first view is made, about 50 ms of the
// start here. Turned off, the page reaches the window through WebKit's shared-memory backing store,
// which is what it uses without compositing anyway. Compositing forced on, or a DMA-BUF choice
// made by the user, keeps WebKit's default.
void chooseRenderer() {
  if (g_getenv("GSK_RENDERER") || gpuRenderNode() == GpuRenderNode::present) return;
  g_setenv("GSK_RENDERER", "cairo", FALSE);
  if (gtk_get_minor_version() >= 16)
    g_setenv("GDK_DISABLE", "gl", FALSE);
  else
    g_setenv("GDK_DEBUG", "gl-disable", FALSE);
  if (!g_getenv("WEBKIT_FORCE_COMPOSITING_MODE") && !g_getenv("WEBKIT_FORCE_DMABUF_RENDERER"))
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

bool hasRuntimeBusSocket() {
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  std::error_code ignored;
  return std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", ignored);
}

// With a session bus, a second start finds the running shell there, asks it to come to the front
// (its "activate") and exits. Without one, every start is a shell of its own, as the tests run:
// GApplication would otherwise try to start a bus itself. A bus that is named but does not answer
// is no error either: GApplication then carries on as a non-unique application.
GApplicationFlags applicationFlags() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  switch (instancesFor(address ? address : "",
                       hasRuntimeBusSocket() ? RuntimeBusSocket::present : RuntimeBusSocket::absent)) {
    case Instances::onePerSession:
      return G_APPLICATION_DEFAULT_FLAGS;
    case Instances::onePerProcess:
      return G_APPLICATION_NON_UNIQUE;
  }
  return G_APPLICATION_NON_UNIQUE;
}

// Whether the application already runs on the session bus: a start that will only hand over to
// it (see applicationFlags) then begins nothing of its own. One round trip on the connection that
// the registration uses next. Two starts at once may both miss each other; one of them then finds
// the other when it registers, as before.
bool runsElsewhere(const std::string& applicationId, GApplicationFlags flags) {
  if (applicationId.empty() || (flags & G_APPLICATION_NON_UNIQUE)) return false;
  auto bus = Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;  // the registration says why
  const auto reply = adoptUnique(
      g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", g_variant_new("(s)", applicationId.c_str()), G_VARIANT_TYPE("(b)"),
                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
  gboolean owned = FALSE;
  if (reply) g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

}  // namespace

Result<> applicationMain(const LaunchOptions& options, const DelegateFactory& makeDelegate) {
  chooseRenderer();
  // The desktop matches windows to the entry whose id this is.
  TRY(openDisplayAs(options.applicationId));
  const GApplicationFlags flags = applicationFlags();
  auto app = Ref<GtkApplication>::adopt(
      gtk_application_new(options.applicationId.empty() ? nullptr : options.applicationId.c_str(), flags));
  Running running{{app.get()}, nullptr, nullptr, std::nullopt};
  running.application = std::make_unique<Application>(running.native, options);
  running.delegate = makeDelegate();
  if (!running.delegate) fatal("the application's delegate factory made no delegate");
  if (!runsElsewhere(options.applicationId, flags))
    TRY(running.delegate->applicationWillFinishLaunching(*running.application));
  g_signal_connect_swapped(app.get(), "activate", G_CALLBACK(+[](Running* r) { activate(r); }), &running);
  // Registered here rather than inside g_application_run, which would print its failure itself and
  // give only a status; registering again there does nothing.
  GError* rawError = nullptr;
  if (!g_application_register(G_APPLICATION(app.get()), nullptr, &rawError)) {
    const auto error = adoptUnique(rawError);
    return fail(Error::failure("cannot register the application " + options.applicationId,
                               error && error->message ? error->message : "GApplication gave no reason"));
  }
  // A session that ends (logout, systemd) sends SIGTERM: quit as the window's close would, so the
  // window's state is kept and the status is 0, instead of dying by the signal.
  const auto quitOnSignal = +[](gpointer data) -> gboolean {
    g_application_quit(G_APPLICATION(static_cast<GtkApplication*>(data)));
    return G_SOURCE_CONTINUE;
  };
  const guint onTerm = g_unix_signal_add(SIGTERM, quitOnSignal, app.get());
  const guint onInt = g_unix_signal_add(SIGINT, quitOnSignal, app.get());
  // Options were parsed by the caller; the toolkit sees the program name only.
  char name[] = "VORK";
  char* argv[] = {name, nullptr};
  const int status = g_application_run(G_APPLICATION(app.get()), 1, argv);
  g_source_remove(onTerm);
  g_source_remove(onInt);
  running.delegate.reset();
  running.application.reset();
  if (running.launched && !*running.launched) return *running.launched;
  // Once registered, GApplication has no failure of its own left to report through the status.
  if (status != 0) return fail(Error::failure("the application ended with status " + std::to_string(status)));
  return {};
}

}  // namespace vork::appkit
