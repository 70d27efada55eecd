#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"
#include "host/tray/popup/PopupMenu.h"

// What the two sides of a popup agree on: the tray that opens it (PopupMenu) and the child that
// draws it (PopupCommand), which know nothing else of each other.
//
//   <program> popup-menu      reads one line from stdin: the document below, then shows the popup;
//                             writes the chosen item's id and a newline on stdout and exits 0,
//                             exits 0 with nothing written when dismissed, or when stdin closes
//                             (the tray has gone); non-zero with one line on stderr on failure.
//
// The document is one line of JSON: {"x":X,"y":Y,"items":[{"id":…,"label":…,"kind":"action",
// "checked":false,"enabled":true},…]}, where "label", "kind", "checked" and "enabled" may be left
// out for their defaults. No --help or manual page names the command: it is the tray's business.
namespace vork::host {

inline constexpr std::string_view kPopupCommand = "popup-menu";

// Bounds on what a popup takes: far above a tray menu's dozen items, far below a size that would
// cost the child time or memory.
inline constexpr std::size_t kMaxPopupDocument = 64 * 1024;  // bytes, the newline included
inline constexpr std::size_t kMaxPopupItems = 64;
inline constexpr std::size_t kMaxPopupId = 256;  // bytes

struct PopupRequest {
  int x = 0;
  int y = 0;
  std::vector<PopupItem> items;
};

// Whether the items can be shown: at least one and at most kMaxPopupItems; each id non-empty, at
// most kMaxPopupId bytes, valid UTF-8 without a control character (it comes back as one line),
// and unique; the point on a 16-bit screen.
Result<> checkPopupRequest(const PopupRequest& request);

// The document for `request` (which checkPopupRequest accepts), newline included.
std::string popupDocument(const PopupRequest& request);

// The request a document holds, its labels made one line of plain text (TextUse::plainLine); an
// error for anything else: not JSON, a member that is unknown or of another type, a request that
// checkPopupRequest refuses, more than kMaxPopupDocument bytes.
Result<PopupRequest> parsePopupDocument(std::string_view document);

}  // namespace vork::host
