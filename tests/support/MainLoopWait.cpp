/*
 * Waits on a GLib main context by blocking in it, with a one-shot timer source as the only limit
 * on the wait.
 */
#include "MainLoopWait.h"

#include <glib.h>

#include <string>

#include "Awaiting.h"

namespace vork::testing {

bool runMainLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit, std::string_view what) {
  if (done()) return true;
  const Awaiting awaiting(what.empty() ? "a condition its caller did not name, on the GLib main loop"
                                       : std::string(what));
  bool late = false;
  // The deadline is a source like any other: when it fires, the blocking iteration returns.
  GSource* deadline = g_timeout_source_new(static_cast<guint>(limit.count()));
  g_source_set_callback(
      deadline,
      +[](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &late, nullptr);
  // Null when the thread has pushed no context of its own; GLib then takes the global default one
  // in both calls below.
  GMainContext* context = g_main_context_get_thread_default();
  g_source_attach(deadline, context);
  // The condition is asked before the flag, so one that comes true together with the deadline
  // still counts as held.
  bool held = false;
  while (!(held = done()) && !late) g_main_context_iteration(context, TRUE);
  // After an early success the timer is still attached, and its callback points at a local of this
  // call.
  g_source_destroy(deadline);
  g_source_unref(deadline);
  return held;
}

}  // namespace vork::testing
