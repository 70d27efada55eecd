#include "host/tray/TrayIconSet.h"

#include <sys/wait.h>

#include <optional>
#include <string>

#include "base/ForkedChild.h"
#include "base/WriteAll.h"
#include "cardview/Renderer.h"

namespace vork::host {
namespace {

constexpr TrayIconKind kKinds[] = {TrayIconKind::plain, TrayIconKind::attention};

std::vector<TrayPixmap>& kindOf(TrayIcons& icons, TrayIconKind kind) {
  return kind == TrayIconKind::plain ? icons.plain : icons.attention;
}

// The bytes of every crew's pixmaps: crew by crew in the rotation's order, kind by kind, size by
// size.
std::size_t setBytes() {
  std::size_t total = 0;
  for (const int size : kTrayIconSizes) total += static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4;
  return total * std::size(kKinds) * widget::kCrews.size();
}

TrayIconSet drawHere() {
  const cardview::Renderer renderer;
  TrayIconSet set;
  for (const widget::Crew crew : widget::kCrews)
    set.emplace(crew, TrayIcons{trayPixmaps(renderer, crew, TrayIconKind::plain),
                                trayPixmaps(renderer, crew, TrayIconKind::attention)});
  return set;
}

// The child's work: every crew's pixmaps down the pipe, in the order setBytes counts them.
int drawInChild(int out) {
  TrayIconSet set = drawHere();
  for (const widget::Crew crew : widget::kCrews)
    for (const TrayIconKind kind : kKinds)
      for (const TrayPixmap& p : kindOf(set.find(crew)->second, kind)) {
        const std::string_view bytes(reinterpret_cast<const char*>(p.argb.data()), p.argb.size());
        if (!writeAll(out, bytes)) return 1;
      }
  return 0;
}

// What the child wrote, when it wrote all of it and ended well.
std::optional<std::string> drawnApart() {
  auto child = ForkedChild::start(drawInChild);
  if (!child) return std::nullopt;
  auto bytes = child->readAll(setBytes());
  const int status = child->wait();
  if (!bytes || bytes->size() != setBytes() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

TrayIconSet drawTrayIconsApart() {
  const auto bytes = drawnApart();
  if (!bytes) return drawHere();
  TrayIconSet set;
  std::size_t at = 0;
  for (const widget::Crew crew : widget::kCrews)
    for (const TrayIconKind kind : kKinds) {
      std::vector<TrayPixmap>& icon = kindOf(set[crew], kind);
      for (const int size : kTrayIconSizes) {
        const std::size_t length = static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4;
        const auto* first = reinterpret_cast<const std::uint8_t*>(bytes->data()) + at;
        icon.push_back({size, size, std::vector<std::uint8_t>(first, first + length)});
        at += length;
      }
    }
  return set;
}

}  // namespace vork::host
