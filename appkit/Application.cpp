#include "appkit/Application.h"

#include <gtk/gtk.h>

#include <cstdio>

#include "appkit/GObjectPtr.h"
#include "appkit/NativeApplication.h"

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
    // Launched again while running (non-unique applications get this only from the desktop):
    // bring the existing window forward rather than start a second shell.
    if (GtkWindow* w = gtk_application_get_active_window(r->native.app)) gtk_window_present(w);
    return;
  }
  r->application = std::make_unique<Application>(r->native, *r->options);
  r->delegate = (*r->makeDelegate)();
  if (!r->delegate || !r->delegate->applicationDidFinishLaunching(*r->application)) r->status = 1;
}

}  // namespace

int applicationMain(const LaunchOptions& options, const DelegateFactory& makeDelegate) {
  if (!gtk_init_check()) {
    std::fputs("VORK: cannot open a display (set DISPLAY or WAYLAND_DISPLAY)\n", stderr);
    return 2;
  }
  // NON_UNIQUE: every start is its own shell. A single-instance application would ask the
  // session bus who else is running; the shell needs no bus at all.
  auto app = GObjectPtr<GtkApplication>::adopt(gtk_application_new(
      options.applicationId.empty() ? nullptr : options.applicationId.c_str(), G_APPLICATION_NON_UNIQUE));
  Running running{&options, &makeDelegate, {app.get()}, nullptr, nullptr, 0};
  g_signal_connect_swapped(app.get(), "activate", G_CALLBACK(+[](Running* r) { activate(r); }), &running);
  // Options were parsed by the caller; the toolkit sees the program name only.
  char name[] = "VORK";
  char* argv[] = {name, nullptr};
  const int status = g_application_run(G_APPLICATION(app.get()), 1, argv);
  running.delegate.reset();
  running.application.reset();
  return status != 0 ? status : running.status;
}

}  // namespace vork::appkit
