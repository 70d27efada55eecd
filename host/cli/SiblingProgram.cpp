#include "host/cli/SiblingProgram.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/OwnProgram.h"

namespace vork::host {

Result<> becomeSibling(std::string_view program, std::optional<std::string_view> shownName, std::string_view command,
                       std::span<const std::string_view> args) {
  // Without its own file to go by, the program is looked for where execv looks: the working folder.
  const auto self = ownProgramFile();
  const std::string path = (self ? self->parent_path() / program : std::filesystem::path(program)).string();
  const std::string name = shownName ? std::string(*shownName) : path;
  const std::string verb(command);
  const std::vector<std::string> given(args.begin(), args.end());
  std::vector<const char*> argv{name.c_str(), verb.c_str()};
  for (const auto& a : given) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  ::execv(path.c_str(), const_cast<char* const*>(argv.data()));
  return fail(Error::system("cannot start " + path));
}

}  // namespace vork::host
