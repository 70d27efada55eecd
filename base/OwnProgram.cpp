#include "base/OwnProgram.h"

namespace vork {

std::optional<std::filesystem::path> ownProgramFile(std::error_code& why) {
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", why);
  if (why) return std::nullopt;
  return self;
}

}  // namespace vork
