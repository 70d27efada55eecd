#include "appkit/Application.h"

#include <gdk/x11/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "appkit/Gpu.h"
#include "appkit/NativeApplication.h"
#include "appkit/SessionBus.h"
#include "base/Handles.h"

namespace vork::appkit {

void Application::quit() { g_application_quit(G_APPLICATION(native_.app)); }

namespace {

struct Running {
  const LaunchOptions* options;
  const DelegateFactory* makeDelegate;
  Application::Native native;
  std::unique_ptr<Application> application;
  std::shared_ptr<ApplicationDelegate> delegate;
  int status = 0;
};

void activate(Running* r) {
  if (r->delegate) {
    // Started again while running (a second VORK handing over through the session bus, or the
    // desktop): bring the existing window forward rather than open a second shell.
    if (GtkWindow* w = gtk_application_get_active_window(r->native.app)) gtk_window_present(w);
    return;
  }
  r->application = std::make_unique<Application>(r->native, *r->options);
  r->delegate = (*r->makeDelegate)();
  if (!r->delegate || !r->delegate->applicationDidFinishLaunching(*r->application)) r->status = 1;
}

}  // namespace

namespace {

// Without a GPU, GTK's GL renderer runs on Mesa's software rasteriser: measured here, that
// costs about two seconds at start and over 100 MB of memory for a window whose only own
// drawing is the header bar, while GTK's Cairo renderer draws the same window with neither.
// Machines with a GPU keep GTK's default; a renderer the user chose always wins.
void chooseRenderer() {
  if (g_getenv("GSK_RENDERER") || gpuRenderNode() == GpuRenderNode::present) return;
  g_setenv("GSK_RENDERER", "cairo", FALSE);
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

}  // namespace

int applicationMain(const LaunchOptions& options, const DelegateFactory& makeDelegate) {
  chooseRenderer();
  // The desktop matches windows to the entry whose id this is: GTK takes the Wayland app id of a
  // window outside an application's (and X11's WM_CLASS name) from the program's name, and would
  // capitalise the X11 class, which StartupWMClass compares with.
  if (!options.applicationId.empty()) g_set_prgname(options.applicationId.c_str());
  if (!gtk_init_check()) {
    std::fputs("VORK: cannot open a display (set DISPLAY or WAYLAND_DISPLAY)\n", stderr);
    return 2;
  }
  if (GdkDisplay* display = gdk_display_get_default();
      display && GDK_IS_X11_DISPLAY(display) && !options.applicationId.empty())
    gdk_x11_display_set_program_class(display, options.applicationId.c_str());
  auto app = Ref<GtkApplication>::adopt(
      gtk_application_new(options.applicationId.empty() ? nullptr : options.applicationId.c_str(), applicationFlags()));
  Running running{&options, &makeDelegate, {app.get()}, nullptr, nullptr, 0};
  g_signal_connect_swapped(app.get(), "activate", G_CALLBACK(+[](Running* r) { activate(r); }), &running);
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
  return status != 0 ? status : running.status;
}

}  // namespace vork::appkit
