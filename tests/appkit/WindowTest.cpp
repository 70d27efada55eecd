// The window on the application stand-in, under a private Xvfb.
#include "appkit/Window.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "ScratchHome.h"
#include "Xvfb.h"
#include "appkit/Application.h"
#include "appkit/ViewController.h"

namespace {

using namespace vork::appkit;

// GTK opens its display once per process: one Xvfb and one home for the whole suite.
class Display : public ::testing::Environment {
 public:
  void SetUp() override {
    x_ = std::make_unique<vork::testing::Xvfb>();
    home_ = std::make_unique<vork::testing::ScratchHome>();
    home_->applyToThisProcess();
    x_->applyToThisProcess();
  }
  void TearDown() override {
    home_.reset();
    x_.reset();
  }

 private:
  std::unique_ptr<vork::testing::Xvfb> x_;
  std::unique_ptr<vork::testing::ScratchHome> home_;
};
const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new Display);

// Runs `launch` as the application's launch, then ends the application.
template <class Launch>
void runApplication(Launch launch) {
  struct Delegate : ApplicationDelegate {
    explicit Delegate(Launch l) : launch(std::move(l)) {}
    vork::Result<> applicationDidFinishLaunching(Application& application) override {
      launch(application);
      application.quit();
      return {};
    }
    Launch launch;
  };
  const auto ran = applicationMain({.applicationId = "vork.mirtal.WindowTest"},
                                   [&launch] { return std::make_shared<Delegate>(launch); });
  EXPECT_TRUE(ran) << ran.error().message();
}

// A controller can outlive its window: a page script's completion keeps the web view's controller
// alive after the window has gone. It must then forget the window, not keep a dangling pointer
// that a status-bar update would follow.
TEST(Window, AControllerThatOutlivesItsWindowForgetsIt) {
  const auto controller = std::make_shared<ViewController>();
  bool launched = false;
  runApplication([&](Application& application) {
    launched = true;
    auto window = std::make_unique<Window>(application, vork::Rect{0, 0, 320, 200});
    window->setRootViewController(controller);
    EXPECT_EQ(controller->window(), window.get());
    window.reset();
    EXPECT_EQ(controller->window(), nullptr);
    controller->setNeedsStatusBarAppearanceUpdate();  // reaches no window
  });
  EXPECT_TRUE(launched);
}

TEST(Window, ReplacingTheRootControllerReleasesTheOldOne) {
  const auto first = std::make_shared<ViewController>();
  const auto second = std::make_shared<ViewController>();
  runApplication([&](Application& application) {
    Window window(application, vork::Rect{0, 0, 320, 200});
    window.setRootViewController(first);
    window.setRootViewController(second);
    EXPECT_EQ(first->window(), nullptr);
    EXPECT_EQ(second->window(), &window);
  });
}

// The window as GTK has it: the one toplevel open (each case destroys its windows).
GtkWidget* theToplevel() {
  GListModel* toplevels = gtk_window_get_toplevels();
  if (g_list_model_get_n_items(toplevels) != 1) return nullptr;
  GObject* item = G_OBJECT(g_list_model_get_item(toplevels, 0));
  g_object_unref(item);  // the list keeps it
  return GTK_WIDGET(item);
}

// However long the header bar's second line (another site's origin), the window can still be as
// narrow as a phone's screen: the line gives way instead of widening the window.
TEST(Window, ALongSubtitleNeverWidensTheWindowBeyondAPhonesScreen) {
  runApplication([&](Application& application) {
    Window window(application, vork::Rect{0, 0, 360, 720});
    const std::string origin = "a-very-long-name-of-a-web-site-that-goes-on-and-on.example.org:8443";
    window.setSubtitle(origin);
    EXPECT_EQ(window.subtitle(), origin);
    GtkWidget* toplevel = theToplevel();
    ASSERT_TRUE(toplevel);
    int least = 0;
    gtk_widget_measure(toplevel, GTK_ORIENTATION_HORIZONTAL, -1, &least, nullptr, nullptr, nullptr);
    EXPECT_LE(least, 360);
    window.setSubtitle("");
    EXPECT_EQ(window.subtitle(), "");
  });
}

// The colour a widget draws its text and symbolic icons in.
GdkRGBA colourOf(GtkWidget* widget) {
  GdkRGBA colour{};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  gtk_style_context_get_color(gtk_widget_get_style_context(widget), &colour);
#pragma GCC diagnostic pop
  return colour;
}

// The widgets under `widget` that carry the CSS class `name`.
void collect(GtkWidget* widget, const char* name, std::vector<GtkWidget*>& found) {
  if (gtk_widget_has_css_class(widget, name)) found.push_back(widget);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
    collect(child, name, found);
}

class Styled : public ViewController {
 public:
  explicit Styled(StatusBarStyle style) : style_(style) {}
  StatusBarStyle preferredStatusBarStyle() const override { return style_; }

 private:
  StatusBarStyle style_;
};

// The window's buttons (close, and minimise and maximise where the desktop shows them) are drawn in
// the header bar's own text colour in either scheme: on the dark bar they must not stay dark.
TEST(Window, TheWindowButtonsTakeTheHeaderBarsTextColour) {
  for (const StatusBarStyle style : {StatusBarStyle::lightContent, StatusBarStyle::darkContent}) {
    runApplication([&](Application& application) {
      Window window(application, vork::Rect{0, 0, 360, 720});
      window.setRootViewController(std::make_shared<Styled>(style));
      window.updateStatusBarAppearance();
      GtkWidget* toplevel = theToplevel();
      ASSERT_TRUE(toplevel);
      std::vector<GtkWidget*> titles, buttons;
      collect(toplevel, "title", titles);
      collect(toplevel, "close", buttons);
      collect(toplevel, "minimize", buttons);
      collect(toplevel, "maximize", buttons);
      ASSERT_EQ(titles.size(), 1u);
      ASSERT_FALSE(buttons.empty()) << "the window has its close button at least";
      const GdkRGBA text = colourOf(titles[0]);
      for (GtkWidget* button : buttons) {
        const GdkRGBA drawn = colourOf(button);
        EXPECT_TRUE(gdk_rgba_equal(&drawn, &text)) << static_cast<int>(style) << ": " << gdk_rgba_to_string(&drawn)
                                                   << " on a bar whose text is " << gdk_rgba_to_string(&text);
      }
    });
  }
}

}  // namespace
