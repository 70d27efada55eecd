#include "WebKitTest.h"

#include <gtk/gtk.h>

extern "C" {
// GLib reads HOME and the XDG variables once per process and keeps the answers; this resets
// them. It is what g_test_init's G_TEST_OPTION_ISOLATE_DIRS uses between GLib's own tests;
// exported by libglib but declared only in its private header.
void g_set_user_dirs(const gchar* first_dir_type, ...);
}

namespace vork::testing {

void WebKitTest::SetUp() {
  home_.applyToThisProcess();
  const auto folder = [&](const char* name) { return (home_.path() / name).string(); };
  g_set_user_dirs("HOME", home_.path().c_str(), "XDG_DATA_HOME", folder("data").c_str(), "XDG_CONFIG_HOME",
                  folder("config").c_str(), "XDG_CACHE_HOME", folder("cache").c_str(), "XDG_STATE_HOME",
                  folder("state").c_str(), "XDG_RUNTIME_DIR", g_getenv("XDG_RUNTIME_DIR"),
                  static_cast<const gchar*>(nullptr));
  if (GtkSettings* settings = gtk_settings_get_default())
    gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
}

}  // namespace vork::testing
