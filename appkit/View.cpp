#include "appkit/View.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "appkit/ViewNative.h"
#include "base/Error.h"

namespace vork::appkit {

View::View(std::unique_ptr<Native> native) : native_(std::move(native)) {
  if (!native_ || !native_->widget) fatal("a view was created without a widget");
}

View::~View() = default;

void View::setBackgroundColor(Color color) {
  // A plain widget has no background property of its own; a small style sheet gives it one.
  char css[128];
  std::snprintf(css, sizeof css, "* { background-color: rgba(%d,%d,%d,%.3f); }", static_cast<int>(color.red * 255),
                static_cast<int>(color.green * 255), static_cast<int>(color.blue * 255), color.alpha);
  auto provider = Ref<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css, -1);
  gtk_style_context_add_provider(gtk_widget_get_style_context(native_->widget.get()),
                                 GTK_STYLE_PROVIDER(provider.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace vork::appkit
