#include "host/cli/ShowCommand.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/OwnProgram.h"
#include "host/cards/ShowOptions.h"

namespace vork::host {
namespace {

// The live card runs in its own program beside this one, which alone links GTK: loading GTK
// costs every other command several megabytes and start-up time for nothing. The desktop card,
// resident all day, has a program of its own without any toolkit.
constexpr std::string_view kLiveProgram = "VORKWidgetShow";
constexpr std::string_view kDesktopProgram = "VORKWidgetCard";

}  // namespace

// The options are checked here, before anything starts, and go through as given: the card's
// program reads them again.
Result<> showCommand(std::span<const std::string_view> args) {
  const ShowOptions options = TRY(readShowOptions(args));
  // Without its own file to go by, the program is looked for where execv looks: the working folder.
  const auto self = ownProgramFile();
  const std::string_view program = options.kind == CardKind::desktop ? kDesktopProgram : kLiveProgram;
  const std::string live = (self ? self->parent_path() / program : std::filesystem::path(program)).string();
  const std::vector<std::string> given(args.begin(), args.end());
  std::vector<const char*> argv{live.c_str(), "show"};
  for (const auto& a : given) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  ::execv(live.c_str(), const_cast<char* const*>(argv.data()));
  return fail(Error::system("cannot start " + live));
}

}  // namespace vork::host
