#include "host/cards/live/LiveHost.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Options.h"
#include "host/cards/CardPosition.h"
#include "host/cards/live/LiveWindow.h"
#include "time/MomentArg.h"
#include "time/MomentText.h"
#include "timeline/Family.h"

namespace vork::host {
namespace {

using vork::timeline::Family;

struct ShowRequest {
  Family family = Family::systemSmall;
  std::optional<CardPosition> position;
  std::optional<vork::cal::Moment> start;
};

Result<ShowRequest> showRequest(std::span<const std::string_view> args) {
  ShowRequest request;
  vork::OptionReader options("show", args);
  while (options.next()) {
    if (options.is("--family")) {
      const std::string_view value = TRY(options.value());
      const auto f = vork::timeline::familyFromShortName(value);
      if (!f) return fail(Error::usage("not a family: '" + std::string(value) + "' (expected small or medium)"));
      request.family = *f;
    } else if (options.is("--position")) {
      const std::string_view value = TRY(options.value());
      request.position = parseCardPosition(value);
      if (!request.position)
        return fail(Error::usage("not a position: '" + std::string(value) + "' (expected X,Y, e.g. 40,50)"));
    } else if (options.is("--at")) {
      request.start = TRY(momentArg(TRY(options.value())));
    } else {
      return fail(options.unknown());
    }
  }
  return request;
}

Result<> show(const ShiftWidget::Configuration& config, std::span<const std::string_view> args) {
  ShowRequest request = TRY(showRequest(args));
  const vork::Size size = vork::timeline::displaySize(request.family);
  // The card comes back where the user last left it, unless told otherwise.
  const std::filesystem::path positionFile = cardPositionFile();
  if (!request.position && !positionFile.empty()) request.position = loadCardPosition(positionFile);
  auto remember = [positionFile](vork::cardview::ScreenPoint p) {
    if (positionFile.empty()) return;
    // A place that cannot be kept costs the next start its place, not this card.
    if (const auto saved = saveCardPosition(positionFile, {p.x, p.y}); !saved)
      std::fprintf(stderr, "VORKWidget: cannot remember the card's place: %s\n", saved.error().message().c_str());
  };
  vork::cardview::LiveWindowOptions window{.title = config.displayName,
                                           .appId = "vork.mirtal.VORKWidget",
                                           .size = {size.width, size.height},
                                           .position = {},
                                           .moved = remember};
  if (request.position) window.position = vork::cardview::ScreenPoint{request.position->x, request.position->y};

  const auto context = vork::timeline::Context::forFamily(request.family);
  // With --at the card's clock starts at that moment and runs on at real speed; the window waits
  // on the wall clock, so the reload moment is moved back onto it.
  const auto offset = request.start ? *request.start - ShiftProvider::systemNow() : std::chrono::milliseconds(0);
  ShiftProvider provider = config.provider;
  if (request.start) provider = provider.withClock([offset] { return ShiftProvider::systemNow() + offset; });
  // Runs on the window's worker thread: the provider may block on a lunar download.
  auto next = [&config, provider, context, offset] {
    const auto timeline = vork::timeline::timelineOf(provider, context);
    return vork::cardview::LiveCard{config.content(timeline.entries.front()).body(), timeline.policy.after - offset};
  };
  switch (vork::cardview::runLiveWindow(window, next)) {
    case vork::cardview::LiveWindowEnd::closed:
      return {};
    case vork::cardview::LiveWindowEnd::noDisplay:
      return fail(Error::usage("show needs a display, and none could be opened (is DISPLAY or WAYLAND_DISPLAY set?)"));
  }
  fatal("the live window ended in a way it does not name");
}

}  // namespace

int runLiveHost(const ShiftWidget::Configuration& config, int argc, char** argv) {
  std::vector<std::string_view> args = vork::argumentsOf(argc, argv);
  if (!args.empty() && args.front() == "show") args.erase(args.begin());
  if (vork::asksForHelp(args)) {
    std::printf(
        "Usage: VORKWidget show [--family small|medium] [--position X,Y] [--at MOMENT]\n"
        "       VORKWidget show --desktop [--family small|medium] [--position X,Y] [--output NAME] "
        "[--at MOMENT]\n");
    return 0;
  }
  const auto shown = show(config, args);
  return shown ? 0 : reportError("VORKWidget", shown.error());
}

}  // namespace vork::host
