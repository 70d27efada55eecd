#include "host/cards/live/LiveHost.h"

#include <cstdio>
#include <cstdlib>

#include "appkit/Display.h"
#include "host/cards/CardPosition.h"
#include "host/cards/ShowOptions.h"
#include "host/cards/live/LiveWindow.h"
#include "host/days/AnswerCommand.h"
#include "host/days/CommandAnswer.h"
#include "host/status/SurfaceRecord.h"
#include "timeline/Context.h"
#include "timeline/Timeline.h"

namespace vork::host {
namespace {

Result<LiveWindowEnd> show(const ShiftWidget::Configuration& config, const ShowOptions& options) {
  if (options.kind != CardKind::live)
    return fail(Error::usage("this is the live card's program: the desktop card is VORKWidget show --desktop"));
  TRY(vork::appkit::openDisplayAs(kCardAppId));
  const vork::Size size = vork::timeline::displaySize(options.family);
  LiveWindowOptions window{.title = config.displayName,
                           .appId = std::string(kCardAppId),
                           .size = {size.width, size.height},
                           .position = startingPosition(options.position),
                           .moved = rememberPosition};

  const auto context = vork::timeline::Context::forFamily(options.family);
  // With --at the card's clock starts at that moment and runs on at real speed; the window waits
  // on the wall clock, so the reload moment is moved back onto it.
  const auto offset = options.start ? *options.start - ShiftProvider::systemNow() : std::chrono::milliseconds(0);
  // Runs on the window's worker thread: the provider may wait for a lunar download (in a child,
  // at most answerTimeLimit).
  auto next = [&config, context, offset] {
    const auto timeline = timelineWithin(config.provider, offset, context);
    return LiveCard{config.content(timeline.entries.front()).body(), timeline.policy.after - offset};
  };
  // Gone when the window is: before a quick exit that runs no destructors.
  SurfaceRecord record = SurfaceRecord::openOrReport(Surface::card);
  return runLiveWindow(window, next);
}

}  // namespace

int runLiveHost(const ShiftWidget::Configuration& config, int argc, char** argv) {
  // Before GTK is touched: the answer child of a live card loads no display.
  if (const auto answered = runAnswerCommand(config.provider, argc, argv)) return *answered;
  const auto request = readShowRequest(argc, argv);
  if (!request) return reportError(kCardProgramName, request.error());
  if (request->help) {
    std::fputs(kShowUsage.data(), stdout);
    return 0;
  }
  const auto shown = show(config, request->options);
  if (!shown) return reportError(kCardProgramName, shown.error());
  switch (*shown) {
    case LiveWindowEnd::closed:
      return 0;
    case LiveWindowEnd::closedDuringRequest:
      // A download still runs on the window's worker thread, inside libraries whose static state
      // an orderly exit would tear down under it. Nothing is left to save: leave at once.
      std::fflush(nullptr);
      std::_Exit(0);
  }
  fatal("the live window ended in a way it does not name");
}

}  // namespace vork::host
