#include "host/cli/BarCommand.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/OwnProgram.h"
#include "host/bar/BarOptions.h"

namespace vork::host {
namespace {

// The bar runs all day in its own program, which links neither the card nor any toolkit: in this
// one the libraries of the card, the tray and the reminder would stay mapped for nothing.
constexpr std::string_view kBarProgram = "VORKWidgetBar";

}  // namespace

Result<> barCommand(std::string_view argv0, std::span<const std::string_view> args) {
  TRY(readBarOptions(args));
  // Without its own file to go by, the program is looked for where execv looks: the working folder.
  const auto self = ownProgramFile();
  const std::string program = (self ? self->parent_path() / kBarProgram : std::filesystem::path(kBarProgram)).string();
  const std::string name(argv0);
  const std::vector<std::string> given(args.begin(), args.end());
  std::vector<const char*> argv{name.c_str(), "bar"};
  for (const auto& a : given) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  ::execv(program.c_str(), const_cast<char* const*>(argv.data()));
  return fail(Error::system("cannot start " + program));
}

}  // namespace vork::host
