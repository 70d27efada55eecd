#include "appkit/Application.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/Handles.h"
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

namespace {

bool hasGpuRenderNode() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ignored))
    if (entry.path().filename().string().starts_with("renderD")) return true;
  return false;
}

// Without a GPU, GTK's GL renderer runs on Mesa's software rasteriser: measured here, that
// costs about two seconds at start and over 100 MB of memory for a window whose only own
// drawing is the header bar, while GTK's Cairo renderer draws the same window with neither.
// Machines with a GPU keep GTK's default; a renderer the user chose always wins.
void chooseRenderer() {
  if (g_getenv("GSK_RENDERER") || hasGpuRenderNode()) return;
  g_setenv("GSK_RENDERER", "cairo", FALSE);
}

}  // namespace

int applicationMain(const LaunchOptions& options, const DelegateFactory& makeDelegate) {
  chooseRenderer();
  if (!gtk_init_check()) {
    std::fputs("VORK: cannot open a display (set DISPLAY or WAYLAND_DISPLAY)\n", stderr);
    return 2;
  }
  // NON_UNIQUE: every start is its own shell. A single-instance application would ask the
  // session bus who else is running; the shell needs no bus at all.
  auto app = Ref<GtkApplication>::adopt(gtk_application_new(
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
