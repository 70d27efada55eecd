#include "host/cli/TrayCommand.h"

#include <optional>

#include "base/Options.h"
#include "base/OwnProgram.h"
#include "host/cli/RemindCommand.h"
#include "host/days/RecordedView.h"
#include "host/days/SystemWorld.h"
#include "host/status/SurfaceRecord.h"
#include "host/tray/GlibWait.h"
#include "host/tray/TrayView.h"
#include "time/MomentArg.h"
#include "widget/Crew.h"

namespace vork::host {
namespace {

struct TrayOptions {
  std::optional<widget::Crew> crew;
  std::optional<vork::cal::Moment> start;
};

Result<TrayOptions> trayOptions(std::span<const std::string_view> args) {
  TrayOptions o;
  OptionReader options("tray", args);
  while (options.next()) {
    if (options.is("--crew"))
      o.crew = TRY(widget::crewArg(TRY(options.value())));
    else if (options.is("--at"))
      o.start = TRY(vork::cal::momentArg(TRY(options.value())));
    else
      return fail(options.unknown());
  }
  return o;
}

}  // namespace

Result<> trayCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args) {
  const TrayOptions options = TRY(trayOptions(args));
  const auto program = TRY(ownProgramFile());
  // The world first: it blocks the refresh signals before the bus's thread starts, so that no
  // thread of the process is left to take one the default way (the end of the process), and from
  // here on SIGTERM and SIGINT end the tray with status 0 whatever it waits for.
  const auto world = TRY(SystemWorld::open(config.provider, options.start, glibMainWait()));
  // For as long as the tray runs, `VORKWidget status` finds it, with the last thing that went
  // wrong; each reason also goes to stderr (the journal) once until things go well again.
  SurfaceRecord record = SurfaceRecord::openOrReport(Surface::tray);
  const auto failed = [&record, &world = *world](const Error& error) { record.noteFailure(error, world.now()); };
  // The tray starts with the session: the first chance to bring an older reminder up to date. A
  // reminder that cannot be rewritten keeps running as it did, and does not keep the tray away.
  if (const auto upgraded = upgradeReminder(); !upgraded) failed(upgraded.error());
  const auto view = TRY(TrayView::create({.crew = options.crew, .program = program, .failed = failed}));
  RecordedView recorded(*view, record, *world);
  return runDays(*world, recorded);
}

}  // namespace vork::host
