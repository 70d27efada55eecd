#include "appkit/Window.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "appkit/Application.h"
#include "appkit/NativeApplication.h"
#include "appkit/View.h"
#include "appkit/ViewController.h"
#include "appkit/ViewNative.h"
#include "base/Error.h"
#include "base/Handles.h"

namespace vork::appkit {

struct Window::Native {
  Ref<GtkWindow> window;
  WindowMode mode;
  GtkWidget* headerBar = nullptr;  // owned by the window; none in full-screen mode
  GtkWidget* subtitle = nullptr;   // the header bar's second line, owned by it
  Ref<GtkCssProvider> headerBarStyle;
  ColorScheme scheme = ColorScheme::followDesktop;
  std::optional<WindowPlacement> restored;
  GtkShortcutController* shortcuts = nullptr;  // owned by the window
  bool closing = false;                        // the root controller was told
};

namespace {

// The header bar alone takes the page's scheme: a style class and a style sheet of its own. GTK's
// process-wide dark-variant switch would do it for every widget, but WebKitGTK answers the page's
// `prefers-color-scheme` from that same switch: the page would see the shell's choice instead of
// the desktop's, and see it change under it. The theme gives buttons a colour of their own: the
// window's buttons (close above all) take the bar's, or they stay dark on the dark bar. The sheet
// is the display's, since one given to a widget styles that widget alone and not what it holds;
// its rules name the classes, so it reaches no other widget.
constexpr const char* kHeaderBarCSS =
    "headerbar.vork-dark { background: #303030; color: #ffffff; box-shadow: none; }"
    "headerbar.vork-dark button { color: #ffffff; }"
    "headerbar.vork-light { background: #ebebeb; color: #2e3436; box-shadow: none; }"
    "headerbar.vork-light button { color: #2e3436; }";
constexpr const char* kDarkClass = "vork-dark";
constexpr const char* kLightClass = "vork-light";

// One line of the header bar's title: a single line that gives way (ellipsized at its end) when
// the bar is narrow, so that on a phone's 360 points the title never sets the window's width.
GtkWidget* titleLine(const char* text, const char* cssClass) {
  GtkWidget* label = gtk_label_new(text);
  gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_label_set_width_chars(GTK_LABEL(label), 4);
  gtk_widget_add_css_class(label, cssClass);
  return label;
}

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
      gtk_style_context_add_provider_for_display(gtk_widget_get_display(native_->headerBar),
                                                 GTK_STYLE_PROVIDER(native_->headerBarStyle.get()),
                                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
#pragma GCC diagnostic pop
      // The title and, under it, the origin of a page outside the site (setSubtitle), as a web
      // app's window marks a page outside its scope; the classes are GTK's own for the two.
      GtkWidget* title = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      gtk_widget_set_valign(title, GTK_ALIGN_CENTER);
      gtk_box_append(GTK_BOX(title), titleLine("VORK", "title"));
      native_->subtitle = titleLine("", "subtitle");
      gtk_widget_set_visible(native_->subtitle, FALSE);
      gtk_box_append(GTK_BOX(title), native_->subtitle);
      gtk_header_bar_set_title_widget(GTK_HEADER_BAR(native_->headerBar), title);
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
  g_signal_connect_swapped(w, "close-request", G_CALLBACK(+[](Window* self) -> gboolean {
                             self->notifyWillClose();
                             return FALSE;  // and close
                           }),
                           this);
}

Window::~Window() {
  // Quitting the application destroys the window without a close request: tell the controller
  // all the same.
  notifyWillClose();
  if (native_->window) g_signal_handlers_disconnect_by_data(native_->window.get(), this);
  // The controller can outlive its window (a script's completion holds it); it must not keep a
  // pointer to a window that is gone.
  if (root_) root_->window_ = nullptr;
  if (native_->headerBarStyle) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
    gtk_style_context_remove_provider_for_display(gtk_widget_get_display(GTK_WIDGET(native_->window.get())),
                                                  GTK_STYLE_PROVIDER(native_->headerBarStyle.get()));
#pragma GCC diagnostic pop
  }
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
    installKeyCommands();
    root_->viewWillAppear(false);
  }
  switch (native_->mode) {
    case WindowMode::normal:
      if (native_->restored) {
        // GTK keeps a default size within the monitor's work area: a size kept on a larger
        // screen (a phone docked to a monitor last time) opens cut to this one.
        gtk_window_set_default_size(w, native_->restored->width, native_->restored->height);
        if (native_->restored->maximized) gtk_window_maximize(w);
        break;
      }
      // The first launch: the default size already covers the work area; maximizing lets a
      // window manager fit the window exactly between its panels.
      gtk_window_maximize(w);
      break;
    case WindowMode::fullscreen:
      gtk_window_fullscreen(w);
      break;
  }
  gtk_window_present(w);
}

void Window::setRestoredPlacement(std::optional<WindowPlacement> placement) { native_->restored = placement; }

std::optional<WindowPlacement> Window::placement() const {
  if (native_->mode == WindowMode::fullscreen) return std::nullopt;
  GtkWindow* w = native_->window.get();
  // GTK keeps the size of the window when it is not maximised as the default size: what the
  // window returns to, and what it should open with next time.
  int width = 0, height = 0;
  gtk_window_get_default_size(w, &width, &height);
  return WindowPlacement{width, height, gtk_window_is_maximized(w) != FALSE};
}

void Window::installKeyCommands() {
  if (native_->shortcuts || !root_) return;
  auto* controller = GTK_SHORTCUT_CONTROLLER(gtk_shortcut_controller_new());
  // Before the page sees the key: a page must not keep F5 or Ctrl+Q from the shell. A command
  // that leaves a key (Escape when nothing loads) lets it go on to the page.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(controller), GTK_PHASE_CAPTURE);
  for (auto& command : root_->keyCommands()) {
    GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(command.accelerator.c_str());
    if (!trigger) fatal("a key command has no valid accelerator '" + command.accelerator + "'");
    auto* perform = new std::function<bool()>(std::move(command.perform));
    GtkShortcutAction* action = gtk_callback_action_new(
        +[](GtkWidget*, GVariant*, gpointer data) -> gboolean {
          return (*static_cast<std::function<bool()>*>(data))();
        },
        perform, +[](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
    gtk_shortcut_controller_add_shortcut(controller, gtk_shortcut_new(trigger, action));
  }
  gtk_widget_add_controller(GTK_WIDGET(native_->window.get()), GTK_EVENT_CONTROLLER(controller));
  native_->shortcuts = controller;
}

bool Window::performKeyEquivalent(std::string_view accelerator) {
  if (!native_->shortcuts) return false;
  const auto wanted =
      Ref<GtkShortcutTrigger>::adopt(gtk_shortcut_trigger_parse_string(std::string(accelerator).c_str()));
  if (!wanted) return false;
  auto* list = G_LIST_MODEL(native_->shortcuts);
  for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
    const auto shortcut = Ref<GtkShortcut>::adopt(static_cast<GtkShortcut*>(g_list_model_get_item(list, i)));
    if (!gtk_shortcut_trigger_equal(gtk_shortcut_get_trigger(shortcut.get()), wanted.get())) continue;
    return gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut.get()), GTK_SHORTCUT_ACTION_EXCLUSIVE,
                                        GTK_WIDGET(native_->window.get()), nullptr) != FALSE;
  }
  return false;
}

void Window::close() { gtk_window_close(native_->window.get()); }

void Window::notifyWillClose() {
  if (native_->closing || !root_) return;
  native_->closing = true;
  root_->windowWillClose();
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

void Window::setSubtitle(std::string_view text) {
  if (!native_->subtitle) return;
  gtk_label_set_text(GTK_LABEL(native_->subtitle), std::string(text).c_str());
  gtk_widget_set_visible(native_->subtitle, !text.empty());
}

std::string Window::subtitle() const {
  if (!native_->subtitle || !gtk_widget_get_visible(native_->subtitle)) return {};
  return gtk_label_get_text(GTK_LABEL(native_->subtitle));
}

bool Window::showsHeaderBar() const {
  GtkWidget* bar = gtk_window_get_titlebar(native_->window.get());
  return bar && gtk_window_get_decorated(native_->window.get()) && gtk_widget_get_mapped(bar);
}

}  // namespace vork::appkit
