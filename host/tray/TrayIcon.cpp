#include "host/tray/TrayIcon.h"

#include <string>

#include "widget/ShiftWidgetView.h"

namespace vork::host {
namespace {

// The first character of a UTF-8 text: 甲 of 甲班.
std::string firstCharacter(std::string_view text) {
  if (text.empty()) return {};
  std::size_t length = 1;
  while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) ++length;
  return std::string(text.substr(0, length));
}

std::uint8_t unpremultiplied(std::uint32_t component, std::uint32_t alpha) {
  if (alpha == 0) return 0;
  return static_cast<std::uint8_t>((component * 255 + alpha / 2) / alpha);
}

}  // namespace

cardview::Bitmap trayIconBitmap(const cardview::Renderer& renderer, widget::Crew crew, int size, TrayIconKind kind) {
  using namespace cardview;
  // The card's own palette, so that the icon reads as the card in small.
  const ShiftWidgetView card(ShiftEntry{});
  const bool swapped = kind == TrayIconKind::attention;
  const double points = size;
  // One character fills most of the square: at 16 pixels a Han character needs every one of them.
  const View icon = text(firstCharacter(widget::crewText(crew)), Font::system(points * 0.8, Weight::bold),
                         swapped ? card.bg : card.gold)
                        .frame(points, points, Alignment::center())
                        .background(swapped ? card.gold : card.bg);
  return renderer.draw(icon, Size{points, points}, 1).bitmap;
}

TrayPixmap networkOrderPixmap(const cardview::Bitmap& bitmap) {
  TrayPixmap out{bitmap.width, bitmap.height, {}};
  out.argb.reserve(bitmap.pixels.size() * 4);
  for (const std::uint32_t word : bitmap.pixels) {
    const std::uint32_t a = word >> 24;
    out.argb.push_back(static_cast<std::uint8_t>(a));
    for (const int shift : {16, 8, 0}) out.argb.push_back(unpremultiplied((word >> shift) & 0xFF, a));
  }
  return out;
}

std::vector<TrayPixmap> trayPixmaps(const cardview::Renderer& renderer, widget::Crew crew, TrayIconKind kind) {
  std::vector<TrayPixmap> out;
  for (const int size : kTrayIconSizes) out.push_back(networkOrderPixmap(trayIconBitmap(renderer, crew, size, kind)));
  return out;
}

}  // namespace vork::host
