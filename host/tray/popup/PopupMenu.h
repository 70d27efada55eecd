#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"

// The menu's choices where the host has no menu of its own (an XEmbed tray icon's right click):
// a popup drawn by a short-lived child, so that the tray itself never loads Pango.
namespace vork::host {

enum class PopupKind {
  action,     // chosen, and done
  check,      // a toggle: its mark shows when checked
  radio,      // one of a group: its mark shows on the chosen one
  heading,    // a title over the items below it: greyed, never chosen
  separator,  // a line between groups: no label, never chosen
};

struct PopupItem {
  std::string id;     // what `done` is given when it is chosen; unique among the items
  std::string label;  // shown as plain text, one line
  PopupKind kind = PopupKind::action;
  bool checked = false;  // check and radio: a ✓ before the label
  bool enabled = true;   // a disabled item is greyed and never chosen
};

// Shows `items` in a popup at (x, y) on the root window of the display (X11: $DISPLAY, as the
// tray has it), drawn by a short-lived child (`program` run with the hidden subcommand, see
// PopupCommand.h) so that the tray never loads Pango; `done` is called once on the GLib main loop
// with the chosen item's id, or nothing when the popup was dismissed (Escape, a click outside, the
// child failing: the reason then goes to `failed`, before `done`). Destroying the PopupMenu ends
// the child, and neither is called after that; either may destroy it.
class PopupMenu {
 public:
  // An error, and no child, when the items cannot be shown (none at all, an id that is empty,
  // repeated or holds a control character, more than the popup takes) or no child can be started.
  static Result<std::unique_ptr<PopupMenu>> open(const std::filesystem::path& program, std::vector<PopupItem> items,
                                                 int x, int y,
                                                 std::function<void(std::optional<std::string> chosen)> done,
                                                 std::function<void(const Error&)> failed);
  ~PopupMenu();
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;

 private:
  struct Impl;
  explicit PopupMenu(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vork::host
