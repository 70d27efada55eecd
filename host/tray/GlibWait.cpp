#include "host/tray/GlibWait.h"

#include <glib.h>

#include <vector>

namespace vork::host {
namespace {

int waitInMainContext(std::span<pollfd> fds, int timeoutMs) {
  GMainContext* context = g_main_context_default();
  std::vector<GPollFD> polled;
  std::vector<std::size_t> index;  // which of `fds` each one is
  for (std::size_t i = 0; i < fds.size(); ++i) {
    fds[i].revents = 0;
    if (fds[i].fd < 0) continue;
    polled.push_back({fds[i].fd, static_cast<gushort>(fds[i].events), 0});
    index.push_back(i);
  }
  // G_IO_IN, G_IO_HUP and the rest are poll(2)'s own bits on every platform GLib runs on here.
  for (GPollFD& p : polled) g_main_context_add_poll(context, &p, G_PRIORITY_DEFAULT);

  bool timedOut = timeoutMs == 0;
  guint timer = 0;
  if (timeoutMs > 0)
    timer = g_timeout_add(
        static_cast<guint>(timeoutMs),
        +[](gpointer flag) {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &timedOut);

  int ready = 0;
  for (bool first = true;; first = false) {
    // One round without blocking even when the time is up, so that a zero timeout still looks.
    g_main_context_iteration(context, first && timedOut ? FALSE : TRUE);
    ready = 0;
    for (const GPollFD& p : polled)
      if (p.revents) ++ready;
    if (ready > 0 || timedOut) break;
  }

  if (timer && !timedOut) g_source_remove(timer);
  for (GPollFD& p : polled) g_main_context_remove_poll(context, &p);
  for (std::size_t k = 0; k < polled.size(); ++k) fds[index[k]].revents = static_cast<short>(polled[k].revents);
  return ready;
}

}  // namespace

SystemWorld::PollWait glibMainWait() { return waitInMainContext; }

}  // namespace vork::host
