// VORK: the crew's web site in a window of its own.

#include <cstdio>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/Cli.h"

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

vork::Result<> run(const std::vector<std::string>& args) {
  const vork::app::Command command = TRY(vork::app::parseCommandLine(args));
  return std::visit(Overloaded{
                        [](const vork::app::RunShell& shell) {
                          return vork::appkit::applicationMain<vork::app::AppDelegate>(
                              {std::string(vork::app::kApplicationId), shell.windowMode});
                        },
                        [](const vork::app::ShowHelp&) -> vork::Result<> {
                          std::fputs(vork::app::helpText().c_str(), stdout);
                          return {};
                        },
                    },
                    command);
}

}  // namespace

// The one place that turns what happened into the exit status: 0, 2 for bad usage, 1 otherwise.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto done = run(args);
  return done ? 0 : vork::reportError("VORK", done.error());
}
