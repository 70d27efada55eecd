#pragma once

// The toolkit side of a View, for adapters only (appkit and webview .cpp files).

#include <gtk/gtk.h>

#include "appkit/View.h"
#include "base/Handles.h"

namespace vork::appkit {

struct View::Native {
  Ref<GtkWidget> widget;
};

}  // namespace vork::appkit
