#include "host/tray/TrayIconSet.h"

#include <sys/wait.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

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

// How a child ended, as its wait status tells.
std::string howItEnded(int status) {
  if (WIFSIGNALED(status)) {
    const char* name = sigabbrev_np(WTERMSIG(status));
    return "it was ended by signal " + std::to_string(WTERMSIG(status)) +
           (name ? std::string(" (SIG") + name + ")" : "");
  }
  return "it ended with status " + std::to_string(WEXITSTATUS(status));
}

// What the child wrote, when it wrote all of it and ended well; otherwise why not.
Result<std::string> drawnApart(const ForkedChild::Work& work) {
  constexpr std::string_view kWhat = "cannot draw the tray's icons in a child";
  auto child = ForkedChild::start(work);
  if (!child) return fail(Error::failure(std::string(kWhat), child.error().message()));
  auto bytes = child->readAll(setBytes());
  if (!bytes) {
    // One that writes on into a pipe nobody reads would never end: it goes now.
    child->kill();
    return fail(Error::failure(std::string(kWhat), bytes.error().message()));
  }
  // How it ended comes first: a child that crashed wrote too little because it crashed.
  const int status = child->wait();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return fail(Error::failure(std::string(kWhat), howItEnded(status)));
  if (bytes->size() != setBytes())
    return fail(Error::failure(std::string(kWhat), "it wrote " + std::to_string(bytes->size()) + " of " +
                                                       std::to_string(setBytes()) + " bytes"));
  return std::move(*bytes);
}

}  // namespace

DrawnTrayIcons drawTrayIconsApart() { return drawTrayIconsApart(drawInChild); }

DrawnTrayIcons drawTrayIconsApart(const ForkedChild::Work& childWork) {
  auto bytes = drawnApart(childWork);
  if (!bytes) return {.icons = drawHere(), .drawnHere = std::move(bytes).error()};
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
  return {.icons = std::move(set), .drawnHere = std::nullopt};
}

}  // namespace vork::host
