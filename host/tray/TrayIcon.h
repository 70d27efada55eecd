#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "cardview/Bitmap.h"
#include "cardview/Renderer.h"
#include "widget/Crew.h"

// The tray item's icon: the crew's character in the card's gold on the card's dark ground, drawn
// by the card's renderer at each size a host scales from.
namespace vork::host {

// 16, 22, 24, 32 and 48 pixels and their doubles, for panels at twice the scale: hosts pick the
// nearest size and scale it, and a scaled-up pixmap of a Han character blurs.
inline constexpr int kTrayIconSizes[] = {16, 22, 24, 32, 44, 48, 64, 96};

// One size of the icon as org.kde.StatusNotifierItem's IconPixmap carries it: ARGB32 with straight
// alpha, each pixel's bytes A, R, G, B (network byte order) whatever the machine's own order.
struct TrayPixmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb;

  friend bool operator==(const TrayPixmap&, const TrayPixmap&) = default;
};

// The icon as it is, or as it asks for attention: the same character with the card's colours
// swapped (dark on gold), so that a host that shows the attention icon changes at a glance.
enum class TrayIconKind { plain, attention };

// The icon for `crew` at `size` × `size` pixels.
cardview::Bitmap trayIconBitmap(const cardview::Renderer& renderer, widget::Crew crew, int size,
                                TrayIconKind kind = TrayIconKind::plain);

// A drawn bitmap's pixels in IconPixmap's byte order.
TrayPixmap networkOrderPixmap(const cardview::Bitmap& bitmap);

// The icon at every size of kTrayIconSizes.
std::vector<TrayPixmap> trayPixmaps(const cardview::Renderer& renderer, widget::Crew crew,
                                    TrayIconKind kind = TrayIconKind::plain);

}  // namespace vork::host
