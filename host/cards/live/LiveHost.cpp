#include "host/cards/live/LiveHost.h"

#include <algorithm>
#include <memory>

#include <cstdio>
#include <cstdlib>

#include "appkit/Display.h"
#include "host/cards/CardPosition.h"
#include "host/cards/CardProgram.h"
#include "host/cards/ShowOptions.h"
#include "host/cards/live/LiveWindow.h"
#include "host/days/CommandAnswer.h"
#include "host/status/SurfaceRecord.h"
#include "timeline/Context.h"
#include "timeline/Timeline.h"
#include "widget/ShanghaiDay.h"

namespace vork::host {
namespace {

Result<LiveWindowEnd> show(const ShiftWidget::Configuration& config, const ShowOptions& options) {
  if (options.kind != CardKind::live)
    return fail(Error::usage("this is the live card's program: the desktop card is VORKWidget show --desktop"));
  TRY(vork::appkit::openDisplayAs(kCardAppId));
  const vork::Size size = vork::timeline::displaySize(options.family);
  const auto context = vork::timeline::Context::forFamily(options.family);
  // With --at the card's clock starts at that moment and runs on at real speed: the provider's
  // clock moved on. The window waits on the card's clock, which the reload moment is on.
  const auto offset = options.start ? *options.start - config.provider.now() : std::chrono::milliseconds(0);
  LiveWindowOptions window{.title = config.displayName,
                           .appId = std::string(kCardAppId),
                           .size = {size.width, size.height},
                           .position = startingPosition(options.position),
                           .moved = rememberPosition,
                           .now = [&config, offset] { return config.provider.now() + offset; }};
  // For as long as the card runs, `VORKWidget status` finds it. Shared with the worker, which keeps
  // what went wrong in it: the window may close, and the process end, while a download is still
  // at work there.
  const auto record = std::make_shared<SurfaceRecord>(SurfaceRecord::openOrReport(Surface::card));
  // Runs on the window's worker thread: the provider may wait for a lunar download (in a child,
  // at most answerTimeLimit).
  auto next = [&config, context, offset, record] {
    auto answer = timelineWithin(config.provider, offset, context);
    const vork::cal::Moment now = config.provider.now() + offset;
    if (answer.download && !*answer.download)
      record->noteFailure(answer.download->error(), now);
    else
      record->noteRecovered(now);
    const auto& timeline = answer.value;
    const ShiftEntry& today = timeline.entries.front();
    // The provider's reload moment is for what it fetches; the day itself ends at Shanghai's
    // midnight, where every other surface turns to the next crew, and so does the card.
    return LiveCard{config.content(today).body(),
                    std::min(timeline.policy.after, vork::widget::nextShanghaiMidnight(today.date))};
  };
  return runLiveWindow(window, next);
}

}  // namespace

int runLiveHost(const ShiftWidget::Configuration& config, int argc, char** argv) {
  return runCardProgram(config, argc, argv, [&config](const ShowOptions& options) -> Result<int> {
    switch (TRY(show(config, options))) {
      case LiveWindowEnd::closed:
        return 0;
      case LiveWindowEnd::closedDuringRequest:
        // A download still runs on the window's worker thread, inside libraries whose static state
        // an orderly exit would tear down under it. Nothing is left to save: leave at once.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    fatal("the live window ended in a way it does not name");
  });
}

}  // namespace vork::host
