#pragma once

#include <functional>
#include <memory>

typedef struct _GDBusConnection GDBusConnection;

namespace vork::host {

// A status notifier watcher of the tray's own, for sessions whose panel hosts items but brings no
// watcher (UKUI's panel names itself org.kde.StatusNotifierHost-PID and waits for one): the
// interface org.kde.StatusNotifierWatcher at /StatusNotifierWatcher, on the tray's own connection.
//
// It owns the name org.kde.StatusNotifierWatcher only while a host is on the bus and nobody else
// owns it, and always lets a real watcher have it: one that asks to replace it takes it at once
// (the name is held with ALLOW_REPLACEMENT), and one that queued for it is seen in the name's
// queue at the next change of any name on the bus or call to this watcher (a panel names its host
// and itself right after asking for the watcher's name), and the name is released to it.
// Items and hosts are forgotten when their names leave the bus.
class OwnWatcher {
 public:
  // Starts listening on `bus` (retained). `settled` is called whenever it has decided, after a
  // change, whether to take the name: the tray's hosting waits for the first such decision.
  static std::unique_ptr<OwnWatcher> start(GDBusConnection* bus, std::function<void()> settled);
  ~OwnWatcher();
  OwnWatcher(const OwnWatcher&) = delete;
  OwnWatcher& operator=(const OwnWatcher&) = delete;

  // Whether it knows the bus's names and the watcher name's owner, and is not in the middle of
  // taking or giving up the name.
  bool settled() const;
  // Whether it owns org.kde.StatusNotifierWatcher now.
  bool owned() const;

 private:
  OwnWatcher();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vork::host
