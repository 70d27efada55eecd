#include "host/cli/BarCommand.h"

#include <optional>
#include <string>

#include "base/Options.h"
#include "host/days/SystemBar.h"
#include "time/MomentArg.h"
#include "time/MomentText.h"
#include "widget/Crew.h"

namespace vork::host {
namespace {

// The provider's child gets two of the lunar source's timeout intervals (20 s for the widget's
// 10 s): one to connect, one for a transfer that stalls. A site that keeps a transfer crawling
// along passes every interval of curl's; this limit ends it.
constexpr int kAnswerIntervals = 2;

}  // namespace

Result<> barCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args) {
  BarFormat format = BarFormat::plain;
  bool once = false;
  std::string crew;
  std::optional<vork::cal::Moment> start;
  OptionReader options("bar", args);
  while (options.next()) {
    if (options.is("--format")) {
      const std::string_view name = TRY(options.value());
      const auto f = barFormatNamed(name);
      if (!f)
        return fail(Error::usage("not a bar format: '" + std::string(name) + "' (expected waybar, i3blocks or plain)"));
      format = *f;
    } else if (options.is("--crew")) {
      crew = TRY(widget::crewArg(TRY(options.value())));
    } else if (options.is("--once")) {
      once = TRY(options.flag());
    } else if (options.is("--at")) {
      start = TRY(momentArg(TRY(options.value())));
    } else {
      return fail(options.unknown());
    }
  }

  auto bar =
      TRY(SystemBar::open(config.provider, start, kAnswerIntervals * config.provider.lunarSource().timeoutInterval));
  if (once)
    printOnce(*bar, format, crew);
  else
    runBar(*bar, format, crew);
  return {};
}

}  // namespace vork::host
