#include "host/bar/BarProgram.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/Options.h"
#include "host/bar/BarOptions.h"
#include "host/bar/BarView.h"
#include "host/days/AnswerCommand.h"
#include "host/days/SystemWorld.h"
#include "host/status/SurfaceRecord.h"

namespace vork::host {
namespace {

// The name the messages go by: the command the user typed.
constexpr std::string_view kBarProgramName = "VORKWidget";

Result<> runModule(const ShiftProvider& provider, const BarOptions& options) {
  const auto world = TRY(SystemWorld::open(provider, options.start));
  world->watch(stdoutReader());
  if (options.once) return printOnce(*world, writeLineToStdout, options.format, options.crew);
  // For as long as the module runs, `VORKWidget status` finds it: one record per module, as a bar
  // may run one per output.
  SurfaceRecord record = SurfaceRecord::openOrReport(Surface::bar);
  return runBar(*world, writeLineToStdout, options.format, options.crew, record);
}

Result<> run(const ShiftProvider& provider, std::span<const std::string_view> args) {
  if (!args.empty() && args.front() == "bar") args = args.subspan(1);
  if (asksForHelp(args)) {
    std::printf("Usage: %s %s\n", kBarProgramName.data(), kBarSynopsis.data());
    return {};
  }
  return runModule(provider, TRY(readBarOptions(args)));
}

}  // namespace

int runBarProgram(const ShiftProvider& provider, int argc, char** argv) {
  // The bar's answer children are this program started afresh (see AnswerChild).
  if (const auto answered = runAnswerCommand(provider, argc, argv)) return *answered;
  const std::vector<std::string_view> args = argumentsOf(argc, argv);
  const auto done = run(provider, args);
  return done ? 0 : reportError(kBarProgramName, done.error());
}

}  // namespace vork::host
