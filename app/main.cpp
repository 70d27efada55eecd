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

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto command = vork::app::parseCommandLine(args);
  if (!command) return vork::reportError("VORK", command.error());
  return std::visit(Overloaded{
                        [](const vork::app::RunShell& run) {
                          return vork::appkit::applicationMain<vork::app::AppDelegate>(
                              {std::string(vork::app::kApplicationId), run.windowMode});
                        },
                        [](const vork::app::ShowHelp&) {
                          std::fputs(vork::app::helpText().c_str(), stdout);
                          return 0;
                        },
                    },
                    *command);
}
