#include "appkit/Window.h"

#include <gtk/gtk.h>

#include "appkit/Application.h"
#include "base/Handles.h"
#include "appkit/NativeApplication.h"
#include "appkit/View.h"
#include "appkit/ViewController.h"
#include "appkit/ViewNative.h"

namespace vork::appkit {

struct Window::Native {
  Ref<GtkWindow> window;
  WindowMode mode;
};

namespace {

// GTK's own dark variant switch: the header bar (and the rest of GTK's drawing) takes the dark
// colour scheme when it is on. Unlike libadwaita's style manager it asks no settings portal,
// so it works the same with or without a session bus.
constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";

void applyColorScheme(ColorScheme scheme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  switch (scheme) {
    case ColorScheme::followDesktop:
      gtk_settings_reset_property(settings, kPreferDark);
      break;
    case ColorScheme::light:
      g_object_set(settings, kPreferDark, FALSE, nullptr);
      break;
    case ColorScheme::dark:
      g_object_set(settings, kPreferDark, TRUE, nullptr);
      break;
  }
}

}  // namespace

Window::Window(Application& application, Rect frame) : native_(std::make_unique<Native>()) {
  GtkApplication* app = application.native().app;
  native_->window = Ref<GtkWindow>::retain(GTK_WINDOW(gtk_application_window_new(app)));
  native_->mode = application.windowMode();
  GtkWindow* w = native_->window.get();
  gtk_window_set_title(w, "VORK");
  switch (native_->mode) {
    case WindowMode::normal:
      gtk_window_set_titlebar(w, gtk_header_bar_new());
      break;
    case WindowMode::fullscreen:
      // No header bar at all: even where no window manager honours the full-screen request
      // (kiosks often run without one), nothing but the page shows.
      gtk_window_set_decorated(w, FALSE);
      break;
  }
  gtk_window_set_default_size(w, static_cast<int>(frame.width), static_cast<int>(frame.height));
}

Window::~Window() {
  // The controller can outlive its window (a script's completion holds it); it must not keep a
  // pointer to a window that is gone.
  if (root_) root_->window_ = nullptr;
  if (native_->window) gtk_window_destroy(native_->window.get());
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  if (root_) root_->window_ = nullptr;
  root_ = std::move(controller);
  if (root_) root_->window_ = this;
}

void Window::makeKeyAndVisible() {
  GtkWindow* w = native_->window.get();
  if (root_) {
    root_->loadViewIfNeeded();
    gtk_window_set_child(w, root_->view()->native().widget.get());
    updateStatusBarAppearance();
    root_->viewWillAppear(false);
  }
  switch (native_->mode) {
    case WindowMode::normal:
      // The default size already covers the work area; maximizing lets a window manager fit
      // the window exactly between its panels.
      gtk_window_maximize(w);
      break;
    case WindowMode::fullscreen:
      gtk_window_fullscreen(w);
      break;
  }
  gtk_window_present(w);
}

void Window::updateStatusBarAppearance() {
  applyColorScheme(colorSchemeFor(root_ ? root_->preferredStatusBarStyle() : StatusBarStyle::defaultStyle));
}

ColorScheme Window::colorScheme() const {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean dark = FALSE;
  if (settings) g_object_get(settings, kPreferDark, &dark, nullptr);
  return dark ? ColorScheme::dark : ColorScheme::light;
}

bool Window::isFullscreen() const { return native_->mode == WindowMode::fullscreen; }

bool Window::showsHeaderBar() const {
  GtkWidget* bar = gtk_window_get_titlebar(native_->window.get());
  return bar && gtk_window_get_decorated(native_->window.get()) && gtk_widget_get_mapped(bar);
}

}  // namespace vork::appkit
