#pragma once

#include <gtk/gtk.h>

namespace vork::testing {

// Clicks the primary mouse button over the middle of `widget`, through the X server (XTest) as a
// user's mouse does: to a page in a web view it is the user's gesture, which no script can make.
// False when the display is no X11 one or has no XTest.
bool clickThroughX(GtkWidget* widget);

}  // namespace vork::testing
