#include "host/cards/desktop/DesktopCard.h"

#include <cstdio>
#include <cstdlib>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "cardview/Renderer.h"
#include "host/cards/CardExit.h"
#include "host/cards/CardInstance.h"
#include "host/cards/CardPosition.h"
#include "host/cards/CardProgram.h"
#include "host/cards/ShowOptions.h"
#include "host/cards/desktop/CardSurface.h"
#include "host/cards/desktop/WaylandCard.h"
#include "host/cards/desktop/XcbCard.h"
#include "host/days/DayLoop.h"
#include "host/days/RecordedView.h"
#include "host/days/SystemWorld.h"
#include "host/status/SurfaceRecord.h"

namespace vork::host {
namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Why the card has no surface: the error, and the status that tells the one who started the card
// (nothing: a failure like any other).
struct NoSurface {
  Error error;
  std::optional<CardExit> exit;
};

// A Wayland desktop first, where one runs: X11's hints do nothing there. A compositor without a
// desktop layer may still run X11 programs (XWayland) as windows the card's hints place.
std::expected<std::unique_ptr<CardSurface>, NoSurface> openSurface(const CardLook& look, const ShowOptions& options,
                                                                   std::optional<CardPosition> at,
                                                                   const vork::cardview::Renderer& renderer) {
  const auto plainly =
      [](Result<std::unique_ptr<CardSurface>> card) -> std::expected<std::unique_ptr<CardSurface>, NoSurface> {
    if (!card) return std::unexpected(NoSurface{std::move(card).error(), std::nullopt});
    return std::move(*card);
  };
  if (isSet("WAYLAND_DISPLAY")) {
    auto card = openWaylandCard(look, at, options.output, renderer);
    if (card && *card) return std::move(*card);
    if (!isSet("DISPLAY")) {
      if (!card) return plainly(std::move(card));
      return std::unexpected(NoSurface{
          Error::failure("this desktop offers no desktop layer for the card; the tray (VORKWidget tray) and the "
                         "status bar (VORKWidget bar) show the day instead"),
          CardExit::noDesktopLayer});
    }
  }
  if (isSet("DISPLAY")) return plainly(openXcbCard(look, at, renderer));
  return std::unexpected(NoSurface{Error::failure("show --desktop needs a display, and none could be opened "
                                                  "(is WAYLAND_DISPLAY or DISPLAY set?)"),
                                   CardExit::noDisplay});
}

// The loop's view of the day as the card: it draws the day's card when its labels change (a new
// day, a lunar label that came), or when it is asked to.
class CardView final : public DayView {
 public:
  CardView(CardSurface& surface, const ShiftWidget::Configuration& config) : surface_(surface), config_(config) {}

  bool show(const ShiftEntry& today, ShowWhen when) override {
    std::string labels = today.week + '\n' + today.solar + '\n' + today.lunar + '\n' + today.shift;
    if (when == ShowWhen::whenChanged && labels == shown_) return true;
    shown_ = std::move(labels);
    surface_.show(config_.content(today).body());
    // The display's end comes to the loop through the world's wait, as a stop.
    return true;
  }

 private:
  CardSurface& surface_;
  const ShiftWidget::Configuration& config_;
  std::string shown_;  // the labels of the card drawn last
};

// The card's exit status once it has run.
Result<int> runCard(const ShiftWidget::Configuration& config, const ShowOptions& options) {
  // One card per user and display: a second one says where the first is, and leaves it be.
  std::optional<CardClaim> claim;
  if (const auto key = cardDisplayKey(); key && !cardInstanceFile(*key).empty()) {
    auto claimed = TRY(CardClaim::claim(cardInstanceFile(*key)));
    if (const auto* holder = std::get_if<ProcessState>(&claimed)) {
      // One that has only just started has not yet written its pid.
      if (const auto* running = std::get_if<RunningProcess>(holder))
        std::printf("the desktop card already runs on this display (pid %d)\n", static_cast<int>(running->pid));
      else
        std::printf("the desktop card already runs on this display\n");
      return 0;
    }
    claim.emplace(std::get<CardClaim>(std::move(claimed)));
  }
  // First of all: it blocks the refresh signals for every thread started after it (the font
  // machinery starts some), whose default would end the card, and from here on SIGTERM and SIGINT
  // end it with status 0, also while it connects to a display that does not answer.
  const auto world = TRY(SystemWorld::open(config.provider, options.start));
  // The card comes back where the user last left it, unless told otherwise.
  const std::optional<CardPosition> at = startingPosition(options.position);

  const vork::cardview::Renderer renderer;
  const CardLook look{.title = config.displayName,
                      .appId = std::string(kCardAppId),
                      .points = vork::timeline::displaySize(options.family)};
  auto opened = openSurface(look, options, at, renderer);
  if (!opened) {
    // Its line on stderr as for any failure, and a status of its own for the one who started it.
    const int status = reportError(kCardProgramName, opened.error().error);
    if (!opened.error().exit) return status;
    return static_cast<int>(*opened.error().exit);
  }
  const std::unique_ptr<CardSurface> surface = std::move(*opened);
  world->watch(surface->connection());
  CardView view(*surface, config);
  SurfaceRecord record = SurfaceRecord::openOrReport(Surface::card);
  RecordedView recorded(view, record, *world);
  const Result<> ran = runDays(*world, recorded);
  if (const auto moved = surface->movedTo()) rememberPosition(*moved);
  if (!ran) return fail(ran.error());
  return 0;
}

}  // namespace

int runDesktopCard(const ShiftWidget::Configuration& config, int argc, char** argv) {
  return runCardProgram(config, argc, argv,
                        [&config](const ShowOptions& options) -> Result<int> { return runCard(config, options); });
}

}  // namespace vork::host
