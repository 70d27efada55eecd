/*
 * Shows the card in a live window. The arguments choose family, layer, position and starting
 * moment; from these come the window options and a callback that yields each card with its next
 * reload time, and runLiveWindow takes both. Bad arguments and a missing display give exit code 2,
 * a closed window gives 0.
 */
#include "host/LiveHost.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Options.h"
#include "cardview/LiveWindow.h"
#include "host/CardPosition.h"
#include "host/MomentArg.h"
#include "time/MomentText.h"
#include "timeline/Family.h"

namespace vork::host {
namespace {

using vork::timeline::Family;

int usage(const std::string& message) {
  std::fprintf(stderr, "VORKWidget: %s\n", message.c_str());
  return 2;
}

}  // namespace

int runLiveHost(const ShiftWidget::Configuration& config, int argc, char** argv) {
  std::vector<std::string_view> args = vork::argumentsOf(argc, argv);
  // The leading word is optional, so "show --desktop" and "--desktop" parse alike.
  if (!args.empty() && args.front() == "show") args.erase(args.begin());
  Family family = Family::systemSmall;
  auto layer = vork::cardview::WindowLayer::ordinary;
  std::optional<CardPosition> position;
  std::optional<vork::cal::Moment> start;
  try {
    // Tested before options are parsed, so a help request prints the usage text and returns 0 even
    // beside a wrong option.
    if (vork::asksForHelp(args)) {
      std::printf(
          "Usage: VORKWidget show [--family small|medium] [--position X,Y] [--at MOMENT]\n"
          "       VORKWidget show --desktop [--family small|medium] [--position X,Y] [--output NAME] "
          "[--at MOMENT]\n");
      return 0;
    }
    vork::OptionReader options("show", args);
    while (options.next()) {
      if (options.is("--family")) {
        const std::string_view value = options.value();
        const auto f = vork::timeline::familyFromShortName(value);
        if (!f) throw vork::UsageError("not a family: '" + std::string(value) + "' (expected small or medium)");
        family = *f;
      } else if (options.is("--desktop")) {
        options.flag();
        layer = vork::cardview::WindowLayer::desktop;
      } else if (options.is("--position")) {
        const std::string_view value = options.value();
        position = parseCardPosition(value);
        if (!position)
          throw vork::UsageError("not a position: '" + std::string(value) + "' (expected X,Y, e.g. 40,50)");
      } else if (options.is("--at")) {
        start = momentArg(options.value());
      } else {
        options.unknown();
      }
    }
  } catch (const vork::UsageError& e) {
    // A UsageError from the loop above ends here, before the position file is read or a window
    // opened.
    return usage(e.what());
  }

  const vork::Size size = vork::timeline::displaySize(family);
  // The card comes back where the user last left it, unless told otherwise.
  const std::filesystem::path positionFile = cardPositionFile();
  // An explicit --position wins; the saved place is loaded only without one, and may itself be
  // absent.
  if (!position && !positionFile.empty()) position = loadCardPosition(positionFile);
  // Holds its own copy of the path. An empty path means nothing is saved, and a failed save only
  // prints a warning, so the window carries on.
  auto remember = [positionFile](vork::cardview::ScreenPoint p) {
    if (positionFile.empty()) return;
    if (auto error = saveCardPosition(positionFile, {p.x, p.y}))
      std::fprintf(stderr, "VORKWidget: cannot remember the card's place: %s\n", error->c_str());
  };
  vork::cardview::LiveWindowOptions window{.title = config.displayName,
                                           .appId = "vork.mirtal.VORKWidget",
                                           .size = {size.width, size.height},
                                           .layer = layer,
                                           .position = {},
                                           .moved = remember};
  // With neither an argument nor a saved place, the position stays unset in the window options.
  if (position) window.position = vork::cardview::ScreenPoint{position->x, position->y};

  const auto context = vork::timeline::Context::forFamily(family);
  // With --at the card's clock starts at that moment and runs on at real speed; the window waits
  // on the wall clock, so the reload moment is moved back onto it.
  const auto offset = start ? *start - ShiftProvider::systemNow() : std::chrono::milliseconds(0);
  // Works on a copy, so that swapping in the shifted clock leaves config as it was given.
  ShiftProvider provider = config.provider;
  if (start) provider = provider.withClock([offset] { return ShiftProvider::systemNow() + offset; });
  // Runs on the window's worker thread: the provider may block on a lunar download.
  auto next = [&config, provider, context, offset] {
    // The callback owns its copies of provider, context and offset but refers to config, which
    // must outlive the runLiveWindow call.
    const auto timeline = vork::timeline::timelineOf(provider, context);
    // The timeline must hold at least one entry, as only its first is drawn. For example, --at
    // 08:00 given at 10:00 makes the offset minus two hours, so a reload due at 08:30 on the
    // card's clock becomes 10:30 on the wall clock.
    return vork::cardview::LiveCard{config.content(timeline.entries.front()).body(), timeline.policy.after - offset};
  };
  const auto end = vork::cardview::runLiveWindow(window, next);
  switch (end) {
    case vork::cardview::LiveWindowEnd::closed:
      return 0;
    case vork::cardview::LiveWindowEnd::noDisplay:
      return usage("show needs a display, and none could be opened (is DISPLAY or WAYLAND_DISPLAY set?)");
  }
  // Reached only if the window ends with a value the switch does not name.
  return 1;
}

}  // namespace vork::host
