#include "host/tray/CardWatch.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "base/Handles.h"
#include "host/cards/CardInstance.h"

namespace vork::host {

struct CardWatch::Impl {
  std::filesystem::path file;
  std::function<void()> onChange;
  std::function<void(const Error&)> onUnwatched;
  Ref<GFileMonitor> monitor;
  std::optional<RunningProcess> watched;  // the card that holds the file, until it ends
  guint watchedSource = 0;

  ~Impl() {
    unwatch();
    if (monitor) g_signal_handlers_disconnect_by_data(monitor.get(), this);
  }

  // Looks at the instance file again: a card that has taken it is watched until it ends.
  void follow() {
    auto state = runningCard(file);
    if (!state) {
      // Its end is then learnt at the next look (a refresh, a click on the toggle).
      onUnwatched(state.error().withOutcome("its end is not watched"));
    } else if (auto* running = std::get_if<RunningProcess>(&*state);
               running && (!watched || running->pid != watched->pid)) {
      unwatch();
      watched = std::move(*running);
      watchedSource = g_unix_fd_add(
          watched->pidfd.get(), G_IO_IN,
          +[](int, GIOCondition, gpointer self) {
            auto& s = *static_cast<Impl*>(self);
            s.watchedSource = 0;
            s.unwatch();
            s.onChange();
            return G_SOURCE_REMOVE;
          },
          this);
    }
    onChange();
  }

  void unwatch() {
    if (watchedSource != 0) g_source_remove(watchedSource);
    watchedSource = 0;
    watched.reset();
  }

  void watchFolder() {
    if (file.empty()) return;
    // The folder is made here if no card has made it yet, so that the first card is seen too.
    ::mkdir(file.parent_path().c_str(), 0700);
    const auto folder = Ref<GFile>::adopt(g_file_new_for_path(file.parent_path().c_str()));
    monitor = Ref<GFileMonitor>::adopt(g_file_monitor_directory(folder.get(), G_FILE_MONITOR_NONE, nullptr, nullptr));
    if (!monitor) return;
    g_signal_connect_swapped(monitor.get(), "changed",
                             G_CALLBACK(+[](Impl* s, GFile* changed, GFile*, GFileMonitorEvent) {
                               const Unique<char> name = adoptUnique(g_file_get_basename(changed));
                               if (name && s->file.filename() == name.get()) s->follow();
                             }),
                             this);
  }
};

CardWatch::CardWatch(std::filesystem::path file, std::function<void()> changed,
                     std::function<void(const Error&)> unwatched)
    : impl_(std::make_unique<Impl>()) {
  impl_->file = std::move(file);
  impl_->onChange = std::move(changed);
  impl_->onUnwatched = unwatched ? std::move(unwatched) : [](const Error& e) { reportError("VORKWidget", e); };
  impl_->watchFolder();
  if (const auto state = holder(); state && std::holds_alternative<RunningProcess>(*state)) impl_->follow();
}

CardWatch::~CardWatch() = default;

Result<ProcessState> CardWatch::holder() const { return runningCard(impl_->file); }

}  // namespace vork::host
