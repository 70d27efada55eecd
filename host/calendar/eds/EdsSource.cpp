#include "EdsSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "EdsReach.h"

namespace vork::host::eds {
namespace {

namespace fs = std::filesystem;

// The "On This Computer" group that EDS makes in every registry: calendars backed by local files.
constexpr const char* kLocalParent = "local-stub";
constexpr const char* kLocalBackend = "local";
// The card's gold (widget/ShiftWidgetView.h), so that our events look like the card's crew in a
// date menu or on a lock screen.
constexpr const char* kCardGold = "#FFD54A";

Result<> checkRegularFile(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return fail(Error::system("cannot read the calendar file " + file.string()));
  if (!S_ISREG(st.st_mode))
    return fail(Error::failure("cannot read the calendar file " + file.string(), "it is not a regular file"));
  return {};
}

Ref<ESource> ourSource(ESourceRegistry* registry) {
  return Ref<ESource>::adopt(e_source_registry_ref_source(registry, std::string(kSourceUid).c_str()));
}

fs::path customFile(ESource* source) {
  if (!e_source_has_extension(source, E_SOURCE_EXTENSION_LOCAL_BACKEND)) return {};
  auto* local = E_SOURCE_LOCAL(e_source_get_extension(source, E_SOURCE_EXTENSION_LOCAL_BACKEND));
  const auto file = Ref<GFile>::adopt(e_source_local_dup_custom_file(local));
  if (!file) return {};
  const auto path = adoptUnique(g_file_get_path(file.get()));
  return path ? fs::path(path.get()) : fs::path();
}

// A calendar of the local backend over our file, which the backend must not write: the calendar
// apps then show it read-only, and the file stays ours alone.
void applySetting(ESource* source, const SourceSetting& setting) {
  e_source_set_parent(source, kLocalParent);
  e_source_set_display_name(source, setting.displayName.c_str());
  e_source_set_enabled(source, TRUE);
  auto* calendar = E_SOURCE_BACKEND(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
  e_source_backend_set_backend_name(calendar, kLocalBackend);
  auto* local = E_SOURCE_LOCAL(e_source_get_extension(source, E_SOURCE_EXTENSION_LOCAL_BACKEND));
  const auto file = Ref<GFile>::adopt(g_file_new_for_path(setting.file.c_str()));
  e_source_local_set_custom_file(local, file.get());
  e_source_local_set_writable(local, FALSE);
}

// The local backend watches its file, and reads it again when a change shows a modification time
// other than the one it read last; it compares whole seconds, so a file rewritten within the second
// it was last read in looks unchanged to it. Setting the time to a second that no earlier version
// of the file had (waiting for the second to turn when needed, under a second) makes the change
// one that it sees. The time is given, not taken as "now": the kernel stamps a file with a clock
// that lags the real one by some milliseconds, which would put it in the old second.
Result<> markChanged(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return fail(Error::system("cannot read the calendar file " + file.string()));
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const timespec stamp{std::max(now.tv_sec, st.st_mtim.tv_sec + 1), 0};
  if (stamp.tv_sec > now.tv_sec) {
    while (::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &stamp, nullptr) == EINTR) {
    }
  }
  const timespec times[2] = {{0, UTIME_OMIT}, stamp};
  if (::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    return fail(Error::system("cannot mark the calendar file " + file.string() + " as changed"));
  return {};
}

Result<std::string> revision(ECalClient* client, const Deadline& deadline) {
  CallError error;
  char* raw = nullptr;
  if (!e_client_get_backend_property_sync(E_CLIENT(client), CLIENT_BACKEND_PROPERTY_REVISION, &raw,
                                          deadline.cancellable(), error.out()))
    return fail(edsError("cannot ask the calendar factory for the calendar's revision", error.get(), deadline));
  const auto value = adoptUnique(raw);
  return std::string(value ? value.get() : "");
}

// How long the backend may take to read the file once told: it takes some tens of milliseconds.
// One that does not at all has lost its watch of the file (see saveSource).
constexpr auto kReadLimit = std::chrono::seconds(5);

// Has the calendar factory read `file` again, and waits until it has: the backend gives the
// calendar a new revision each time it reads the file, and tells its clients.
Result<> reloadFile(ESource* source, const fs::path& file, const OwnMainContext& context, const Deadline& deadline) {
  TRY(checkRegularFile(file));
  const auto client = TRY(openCalendar(source, deadline));
  const std::string before = TRY(revision(client.get(), deadline));
  bool changed = false;
  const gulong handler = g_signal_connect_swapped(client.get(), "backend-property-changed",
                                                  G_CALLBACK(+[](bool* flag, const char* name, const char*) {
                                                    if (std::string_view(name) == CLIENT_BACKEND_PROPERTY_REVISION)
                                                      *flag = true;
                                                  }),
                                                  &changed);
  // The deadline's cancelling wakes the wait below.
  GSource* wake = g_cancellable_source_new(deadline.cancellable());
  g_source_set_callback(
      wake, +[](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
  g_source_attach(wake, context.get());
  auto result = markChanged(file);
  bool read = false;
  bool gaveUp = false;
  GSource* limit = g_timeout_source_new_seconds(static_cast<guint>(kReadLimit.count()));
  g_source_set_callback(
      limit,
      +[](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &gaveUp, nullptr);
  g_source_attach(limit, context.get());
  while (result && !read && !gaveUp && !deadline.passed()) {
    if (changed) {
      // A revision that came from an earlier read is no answer; ask the one it holds now.
      const auto now = revision(client.get(), deadline);
      if (!now) result = fail(now.error());
      read = now && *now != before;
      changed = false;
      continue;
    }
    g_main_context_iteration(context.get(), TRUE);
  }
  for (GSource* waking : {wake, limit}) {
    g_source_destroy(waking);
    g_source_unref(waking);
  }
  g_signal_handler_disconnect(client.get(), handler);
  if (result && !read) {
    const auto seconds = deadline.passed() ? deadline.limit() : kReadLimit;
    return fail(Error::failure("evolution-data-server did not read " + file.string() + " again",
                               "its calendar got no new revision within " + std::to_string(seconds.count()) + " s"));
  }
  return result;
}

Result<int> countEvents(ECalClient* client, const Deadline& deadline) {
  CallError error;
  GSList* events = nullptr;
  if (!e_cal_client_get_object_list_as_comps_sync(client, "#t", &events, deadline.cancellable(), error.out()))
    return fail(edsError("cannot read the calendar's events from evolution-data-server", error.get(), deadline));
  const int count = static_cast<int>(g_slist_length(events));
  g_slist_free_full(events, g_object_unref);
  return count;
}

}  // namespace

Result<SourceChange> saveSource(const SourceSetting& setting) {
  TRY(checkRegularFile(setting.file));
  const OwnMainContext context;
  const Deadline deadline;
  const auto registry = TRY(openRegistry(deadline));
  CallError error;
  if (const auto existing = ourSource(registry.get())) {
    applySetting(existing.get(), setting);
    if (!e_source_write_sync(existing.get(), deadline.cancellable(), error.out()))
      return fail(edsError("cannot change the calendar in evolution-data-server", error.get(), deadline));
    TRY(reloadFile(existing.get(), setting.file, context, deadline));
    return SourceChange::updated;
  }
  const auto source =
      Ref<ESource>::adopt(e_source_new_with_uid(std::string(kSourceUid).c_str(), context.get(), error.out()));
  if (!source) return fail(edsError("cannot make a calendar for evolution-data-server", error.get(), deadline));
  applySetting(source.get(), setting);
  // Given once, when the source is made: a colour the user chose in a calendar app outlives
  // subscribing again.
  e_source_selectable_set_color(E_SOURCE_SELECTABLE(e_source_get_extension(source.get(), E_SOURCE_EXTENSION_CALENDAR)),
                                kCardGold);
  GList one{source.get(), nullptr, nullptr};
  if (!e_source_registry_create_sources_sync(registry.get(), &one, deadline.cancellable(), error.out()))
    return fail(edsError("cannot add the calendar to evolution-data-server", error.get(), deadline));
  // The factory keeps a calendar's backend while a client holds it open, even after its source was
  // removed, and a source made again under our UID reads through it: the events of then. Told to
  // read the file, it shows ours; if that file was removed in between, its watch has ended, and
  // this says that EDS did not read the file (it does once the old calendar is let go of).
  const auto added = ourSource(registry.get());
  if (!added) return fail(Error::failure("cannot add the calendar to evolution-data-server", "it is not there after"));
  TRY(reloadFile(added.get(), setting.file, context, deadline));
  return SourceChange::created;
}

Result<> reloadSource() {
  const OwnMainContext context;
  const Deadline deadline;
  const auto registry = TRY(openRegistry(deadline));
  const auto source = ourSource(registry.get());
  if (!source) return {};
  return reloadFile(source.get(), customFile(source.get()), context, deadline);
}

Result<bool> removeSource() {
  const OwnMainContext context;
  const Deadline deadline;
  const auto registry = TRY(openRegistry(deadline));
  const auto source = ourSource(registry.get());
  if (!source) return false;
  CallError error;
  if (!e_source_remove_sync(source.get(), deadline.cancellable(), error.out()))
    return fail(edsError("cannot remove the calendar from evolution-data-server", error.get(), deadline));
  return true;
}

Result<std::optional<SourceState>> sourceState() {
  const OwnMainContext context;
  const Deadline deadline;
  const auto registry = TRY(openRegistry(deadline));
  const auto source = ourSource(registry.get());
  if (!source) return std::nullopt;
  const auto name = adoptUnique(e_source_dup_display_name(source.get()));
  SourceState state{.displayName = name ? name.get() : "",
                    .file = customFile(source.get()),
                    .enabled = e_source_get_enabled(source.get()) != FALSE};
  // Without the file, the factory still holds the events it read before while a calendar app keeps
  // the calendar open, or else opens it empty: neither says anything of the file. Then the state is
  // what the source is set to, and no events.
  if (state.file.empty() || !checkRegularFile(state.file)) {
    auto* local = E_SOURCE_LOCAL(e_source_get_extension(source.get(), E_SOURCE_EXTENSION_LOCAL_BACKEND));
    state.readOnly = e_source_local_get_writable(local) == FALSE;
    return state;
  }
  const auto client = TRY(openCalendar(source.get(), deadline));
  state.readOnly = e_client_is_readonly(E_CLIENT(client.get())) != FALSE;
  state.events = TRY(countEvents(client.get(), deadline));
  return state;
}

}  // namespace vork::host::eds
