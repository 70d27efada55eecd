#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/tray/popup/PopupLayout.h"

using cairo_t = struct _cairo;

// The popup drawn with Pango on Cairo, in the card's colours and type: its dark ground, the labels
// in the system face (Chinese shaped as zh-cn, as the card's are), a gold ✓ before every checked
// item whatever its kind, headings and disabled items greyed, the chosen row lit.
namespace vork::host {

class PopupPainter {
 public:
  explicit PopupPainter(int scale);
  ~PopupPainter();
  PopupPainter(const PopupPainter&) = delete;
  PopupPainter& operator=(const PopupPainter&) = delete;

  // A label's width in pixels on one line (layOutPopup's measure).
  int labelWidth(const std::string& label) const;

  void paint(cairo_t* cr, const PopupLayout& layout, const std::vector<PopupItem>& items,
             std::optional<std::size_t> lit) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vork::host
