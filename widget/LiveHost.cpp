/*
 * Parses the arguments of show, opens a window of the chosen family's size and turns the way it
 * ended into an exit status: 0 when closed, 2 when no display could be opened. The window is
 * handed a function rather than a finished card. Each call of that function asks the provider for
 * a new timeline and builds a card from its first entry.
 */
#include "widget/LiveHost.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/Options.h"
#include "calendar/MomentText.h"
#include "cardview/LiveWindow.h"
#include "timeline/Family.h"

namespace vork::widget {
namespace {

using vork::timeline::Family;

int usage(const std::string& message) {
  std::fprintf(stderr, "VORKWidget: %s\n", message.c_str());
  return 2;
}

}  // namespace

int runLiveHost(const ShiftWidget::Configuration& config, int argc, char** argv) {
  std::vector<std::string_view> args = vork::argumentsOf(argc, argv);
  // The command word is optional here: "show --family medium" and "--family medium" parse alike.
  if (!args.empty() && args.front() == "show") args.erase(args.begin());
  Family family = Family::systemSmall;
  try {
    if (vork::asksForHelp(args)) {
      std::printf("Usage: VORKWidget show [--family small|medium]\n");
      return 0;
    }
    vork::OptionReader options("show", args);
    while (options.next()) {
      if (!options.is("--family")) options.unknown();
      const std::string_view value = options.value();
      const auto f = vork::timeline::familyFromShortName(value);
      if (!f) throw vork::UsageError("not a family: '" + std::string(value) + "' (expected small or medium)");
      // A repeated --family overrides the earlier one; without any, the small card stands.
      family = *f;
    }
  } catch (const vork::UsageError& e) {
    return usage(e.what());
  }

  const vork::Size size = vork::timeline::displaySize(family);
  const auto context = vork::timeline::Context::forFamily(family);
  // Runs on the window's worker thread: the provider may block on a lunar download.
  auto next = [&config, context] {
    // front() needs at least one entry, which ShiftProvider's getTimeline supplies: exactly one,
    // with a reload moment 30 minutes after its labels were computed.
    const auto timeline = vork::timeline::timelineOf(config.provider, context);
    return vork::cardview::LiveCard{config.content(timeline.entries.front()).body(), timeline.policy.after};
  };
  const auto end = vork::cardview::runLiveWindow({config.displayName, {size.width, size.height}}, next);
  switch (end) {
    case vork::cardview::LiveWindowEnd::closed:
      return 0;
    case vork::cardview::LiveWindowEnd::noDisplay:
      return usage("show needs a display, and none could be opened (is DISPLAY or WAYLAND_DISPLAY set?)");
  }
  return 1;
}

}  // namespace vork::widget
