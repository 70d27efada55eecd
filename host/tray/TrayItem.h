#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "host/tray/TrayIcon.h"
#include "host/tray/TrayText.h"

typedef struct _GDBusConnection GDBusConnection;

namespace vork::host {

// What the item shows.
struct TrayLook {
  std::vector<TrayPixmap> icon;           // every size, for IconPixmap
  std::vector<TrayPixmap> attentionIcon;  // every size, for AttentionIconPixmap
  // The same icons by name, in the folder iconThemePath (see TrayIconTheme); all empty when the
  // folder could not be written, and the pixmaps alone stand.
  std::string iconName;
  std::string attentionIconName;
  std::string iconThemePath;
  TrayTexts texts;
  TrayStatus status = TrayStatus::active;

  friend bool operator==(const TrayLook&, const TrayLook&) = default;
};

// Whether a panel shows the item: hosted once a watcher has taken it and has a host registered
// (IsStatusNotifierHostRegistered); unhosted while there is no watcher, or a watcher without a
// host, or once the one that took it is gone. Told at every change, and once at the start.
enum class TrayHosting { hosted, unhosted };

struct TrayItemHandlers {
  // A left click on the icon, with the activation token the host gave for it (empty without one).
  std::function<void(const std::string& activationToken)> activate;
  std::function<void()> busGone;  // the session bus closed: nobody sees the item any more
  std::function<void(TrayHosting)> hosting;
};

// The tray item on the session bus: the object /StatusNotifierItem with the interface
// org.kde.StatusNotifierItem under a bus name of its own, registered with
// org.kde.StatusNotifierWatcher whenever a watcher appears, and again whenever its owner changes
// (a panel that restarted forgets every item), when no host reads it a few seconds after, and
// when the watcher drops it (a few times at most). Where a host waits on the bus and no watcher
// runs, the tray serves the watcher itself (OwnWatcher). Its menu is served at kMenuPath (see
// TrayMenu).
class TrayItem {
 public:
  static constexpr const char* kMenuPath = "/MenuBar";

  // Connects to the session bus and puts the item on it; an error when there is no bus. Watchers
  // are told of it once registerWithWatchers is called.
  static Result<std::unique_ptr<TrayItem>> create(TrayItemHandlers handlers);
  // The same on `bus` (retained), a message bus connection served on this thread's main context.
  static Result<std::unique_ptr<TrayItem>> create(TrayItemHandlers handlers, GDBusConnection* bus);
  ~TrayItem();
  TrayItem(const TrayItem&) = delete;
  TrayItem& operator=(const TrayItem&) = delete;

  // Shows `look`, announcing what changed (NewIcon, NewTitle, NewToolTip, NewStatus,
  // XAyatanaNewLabel) to hosts that watch the item.
  void show(const TrayLook& look);

  // From now on, tells every watcher that appears of the item (its menu must be there by then).
  void registerWithWatchers();

  // The session bus it is on.
  GDBusConnection* bus() const;

 private:
  TrayItem();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vork::host
