#pragma once

// The toolkit side of Application, for adapters only.

#include <gtk/gtk.h>

#include "appkit/Application.h"

namespace vork::appkit {

struct Application::Native {
  GtkApplication* app;  // owned by applicationMain for the whole run
};

}  // namespace vork::appkit
