#pragma once

// Real input through the X server (XTest), as a keyboard and a mouse would send it: the events
// go through GDK and GTK's controllers exactly as a user's do.

#include <gtk/gtk.h>

namespace vork::testing {

enum class XInput {
  altLeft,        // Alt+Left
  altRight,       // Alt+Right
  backButton,     // mouse button 8
  forwardButton,  // mouse button 9
  primaryButton,  // a click of the primary button
};

// Moves the pointer over the middle of `widget` and sends the input. Returns false when the
// display is not an X11 one or has no XTest.
bool sendThroughX(GtkWidget* widget, XInput input);

}  // namespace vork::testing
