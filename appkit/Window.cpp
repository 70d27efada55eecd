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
  GtkWidget* headerBar = nullptr;  // owned by the window; none in full-screen mode
  Ref<GtkCssProvider> headerBarStyle;
  ColorScheme scheme = ColorScheme::followDesktop;
};

namespace {

// The header bar alone takes the page's scheme: a style class and a style sheet of its own. GTK's
// process-wide dark-variant switch would do it for every widget, but WebKitGTK answers the page's
// `prefers-color-scheme` from that same switch: the page would see the shell's choice instead of
// the desktop's, and see it change under it.
constexpr const char* kHeaderBarCSS =
    "headerbar.vork-dark { background: #303030; color: #ffffff; box-shadow: none; }"
    "headerbar.vork-light { background: #ebebeb; color: #2e3436; box-shadow: none; }";
constexpr const char* kDarkClass = "vork-dark";
constexpr const char* kLightClass = "vork-light";

// The desktop's own choice, which the page sees too.
ColorScheme desktopScheme() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean dark = FALSE;
  if (settings) g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark ? ColorScheme::dark : ColorScheme::light;
}

}  // namespace

Window::Window(Application& application, Rect frame) : native_(std::make_unique<Native>()) {
  GtkApplication* app = application.native().app;
  native_->window = Ref<GtkWindow>::retain(GTK_WINDOW(gtk_application_window_new(app)));
  native_->mode = application.windowMode();
  GtkWindow* w = native_->window.get();
  gtk_window_set_title(w, "VORK");
  switch (native_->mode) {
    case WindowMode::normal: {
      native_->headerBar = gtk_header_bar_new();
      native_->headerBarStyle = Ref<GtkCssProvider>::adopt(gtk_css_provider_new());
      gtk_css_provider_load_from_data(native_->headerBarStyle.get(), kHeaderBarCSS, -1);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
      gtk_style_context_add_provider(gtk_widget_get_style_context(native_->headerBar),
                                     GTK_STYLE_PROVIDER(native_->headerBarStyle.get()),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
#pragma GCC diagnostic pop
      gtk_window_set_titlebar(w, native_->headerBar);
      break;
    }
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
  native_->scheme = colorSchemeFor(root_ ? root_->preferredStatusBarStyle() : StatusBarStyle::defaultStyle);
  GtkWidget* bar = native_->headerBar;
  if (!bar) return;
  gtk_widget_remove_css_class(bar, kDarkClass);
  gtk_widget_remove_css_class(bar, kLightClass);
  switch (native_->scheme) {
    case ColorScheme::followDesktop:
      break;
    case ColorScheme::light:
      gtk_widget_add_css_class(bar, kLightClass);
      break;
    case ColorScheme::dark:
      gtk_widget_add_css_class(bar, kDarkClass);
      break;
  }
}

ColorScheme Window::colorScheme() const {
  return native_->scheme == ColorScheme::followDesktop ? desktopScheme() : native_->scheme;
}

bool Window::isFullscreen() const { return native_->mode == WindowMode::fullscreen; }

bool Window::showsHeaderBar() const {
  GtkWidget* bar = gtk_window_get_titlebar(native_->window.get());
  return bar && gtk_window_get_decorated(native_->window.get()) && gtk_widget_get_mapped(bar);
}

}  // namespace vork::appkit
