#pragma once

#include "host/days/SystemWorld.h"

namespace vork::host {

// SystemWorld's wait made by GLib's main loop (the default main context): the world's descriptors
// (its timerfd, signalfd and child's pipe) join the context as sources for the length of the wait,
// so that the context's own sources (the session bus, the tray's menu) are served meanwhile, in
// the same one poll. It returns as poll(2) would, once one of the world's descriptors is ready or
// the timeout has passed.
SystemWorld::PollWait glibMainWait();

}  // namespace vork::host
