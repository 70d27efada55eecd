#pragma once

// The toolkit side of a View, for adapters only (appkit and webview .cpp files).

#include <gtk/gtk.h>

#include "appkit/GObjectPtr.h"
#include "appkit/View.h"

namespace vork::appkit {

struct View::Native {
  GObjectPtr<GtkWidget> widget;
};

}  // namespace vork::appkit
