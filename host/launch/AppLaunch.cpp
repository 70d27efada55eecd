#include "host/launch/AppLaunch.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "base/Handles.h"

namespace vork::host {
namespace {

constexpr const char* kAppEntry = "vork.mirtal.VORK.desktop";

// VORK in the build folder that `program` was built in, where the app lands beside the widget's
// programs' folder; empty for an installed program, which has no such neighbour.
std::filesystem::path builtApp(const std::filesystem::path& program) {
  const std::filesystem::path app = program.parent_path().parent_path() / "app" / "VORK";
  std::error_code error;
  return std::filesystem::is_regular_file(app, error) && ::access(app.c_str(), X_OK) == 0 ? app
                                                                                          : std::filesystem::path();
}

// A desktop entry of the build's own for `app`, launched as the installed entry would be.
Ref<GDesktopAppInfo> entryFor(const std::filesystem::path& app) {
  const auto file = adoptUnique(g_key_file_new());
  const auto exec = adoptUnique(g_shell_quote(app.c_str()));
  g_key_file_set_string(file.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_TYPE, "Application");
  g_key_file_set_string(file.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_NAME, "VORK");
  g_key_file_set_string(file.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, exec.get());
  g_key_file_set_boolean(file.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_STARTUP_NOTIFY, TRUE);
  return Ref<GDesktopAppInfo>::adopt(g_desktop_app_info_new_from_keyfile(file.get()));
}

}  // namespace

std::expected<void, AppOpenFailure> openVork(const std::filesystem::path& program, std::string_view activationToken) {
  const std::filesystem::path built = builtApp(program);
  auto app = built.empty() ? Ref<GDesktopAppInfo>::adopt(g_desktop_app_info_new(kAppEntry)) : entryFor(built);
  if (!app)
    return std::unexpected(
        AppOpenFailure{AppOpenTrouble::notInstalled,
                       Error::failure("cannot open VORK", "no " + std::string(kAppEntry) + " is installed")});
  // On Wayland the token is what xdg-activation-v1 takes, on X11 the startup notification's id.
  const auto context = Ref<GAppLaunchContext>::adopt(g_app_launch_context_new());
  if (!activationToken.empty()) {
    const std::string token(activationToken);
    g_app_launch_context_setenv(context.get(), "XDG_ACTIVATION_TOKEN", token.c_str());
    g_app_launch_context_setenv(context.get(), "DESKTOP_STARTUP_ID", token.c_str());
  }
  // A surface may block the signals it reads from a signalfd; the app must not start with them
  // blocked, or SIGTERM would never end it.
  const GSpawnChildSetupFunc unblocked = [](gpointer) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
  };
  GError* raw = nullptr;
  if (!g_desktop_app_info_launch_uris_as_manager(app.get(), nullptr, context.get(), G_SPAWN_SEARCH_PATH, unblocked,
                                                 nullptr, nullptr, nullptr, &raw)) {
    const Unique<GError> error = adoptUnique(raw);
    return std::unexpected(
        AppOpenFailure{AppOpenTrouble::cannotStart, Error::failure("cannot open VORK", error->message)});
  }
  return {};
}

}  // namespace vork::host
