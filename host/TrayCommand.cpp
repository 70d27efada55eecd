#include "host/TrayCommand.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "base/Options.h"
#include "base/OwnProgram.h"
#include "host/GlibWait.h"
#include "host/MomentArg.h"
#include "host/SystemBar.h"
#include "host/TrayView.h"
#include "widget/Crew.h"

namespace vork::host {
namespace {

// As the bar's: two of the lunar source's timeout intervals for the provider's child.
constexpr int kAnswerIntervals = 2;

struct TrayOptions {
  std::string crew;
  std::optional<vork::cal::Moment> start;
};

TrayOptions trayOptions(std::span<const std::string_view> args) {
  TrayOptions o;
  OptionReader options("tray", args);
  while (options.next()) {
    if (options.is("--crew"))
      o.crew = widget::crewArg(options.value());
    else if (options.is("--at"))
      o.start = momentArg(options.value());
    else
      options.unknown();
  }
  return o;
}

Result<> runTray(const ShiftWidget::Configuration& config, const TrayOptions& options) {
  std::error_code why;
  const auto program = ownProgramFile(why);
  if (!program) return fail(Error::failure("cannot tell where this program is", why.message()));
  try {
    // The world first: it blocks the signals it takes before the bus's thread starts, so that no
    // thread of the process is left to take a SIGTERM the default way.
    SystemBar world(config.provider, options.start, kAnswerIntervals * config.provider.lunarSource().timeoutInterval,
                    SystemBar::Output::unwatched, glibMainWait());
    const auto view = TRY(TrayView::create({.crew = options.crew, .program = *program}));
    runDays(world, *view);
    return {};
  } catch (const std::runtime_error& e) {
    return fail(Error::failure(e.what()));
  }
}

}  // namespace

int trayCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args) {
  const TrayOptions options = trayOptions(args);
  if (const auto ran = runTray(config, options); !ran) return reportError("VORKWidget", ran.error());
  return 0;
}

}  // namespace vork::host
