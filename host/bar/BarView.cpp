/*
 * Shows the day as a line of text. BarView builds the line with barLine, remembers it and hands it
 * to the LineOutput; runBar drives it through a RecordedView for as long as the day loop lasts,
 * while printOnce shows a single day. The output is held by reference, so it must outlive the
 * view.
 */
#include "host/bar/BarView.h"

#include <poll.h>
#include <unistd.h>

#include "base/WriteAll.h"
#include "host/days/RecordedView.h"

namespace vork::host {
namespace {

// The day's line, written when it differs from the last one (or always).
class BarView final : public DayView {
 public:
  BarView(const LineOutput& output, BarFormat format, std::optional<widget::Crew> crew)
      : output_(output), format_(format), crew_(crew) {}

  bool show(const ShiftEntry& today, ShowWhen when) override {
    std::string line = barLine(today, daysAfter(today.date, 7), format_, crew_);
    // An unchanged line counts as success, since false means that the reader has gone.
    if (when == ShowWhen::whenChanged && line == shown_) return true;
    shown_ = std::move(line);
    return output_(shown_);
  }

 private:
  const LineOutput& output_;
  BarFormat format_;
  std::optional<widget::Crew> crew_;
  std::string shown_;  // the line shown last
};

}  // namespace

bool writeLineToStdout(std::string_view line) {
  std::string text(line);
  text += '\n';
  return writeAll(STDOUT_FILENO, text).has_value();  // EPIPE: the bar went away
}

WatchedFd stdoutReader() {
  // poll reports POLLERR and POLLHUP even when no events are asked for, so zero notices the reader
  // leaving without waking the loop whenever stdout can take more.
  return WatchedFd{
      .fd = STDOUT_FILENO, .events = 0, .beforeWait = {}, .ready = [](short revents) -> std::optional<DayWake> {
        if (revents & (POLLERR | POLLHUP)) return DayWake::stop;
        return std::nullopt;
      }};
}

Result<> runBar(DayWorld& world, const LineOutput& output, BarFormat format, std::optional<widget::Crew> crew,
                SurfaceRecord& record) {
  BarView view(output, format, crew);
  RecordedView recorded(view, record, world);
  return runDays(world, recorded);
}

Result<> printOnce(DayWorld& world, const LineOutput& output, BarFormat format, std::optional<widget::Crew> crew) {
  BarView view(output, format, crew);
  if (const auto today = TRY(dayOnceAnswered(world, view))) view.show(*today, ShowWhen::always);
  return {};
}

}  // namespace vork::host
