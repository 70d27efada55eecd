/*
 * Reads the link through the error_code overload, so that a failed lookup becomes an Error, not a
 * filesystem exception.
 */
#include "base/OwnProgram.h"

#include <system_error>

namespace vork {

Result<std::filesystem::path> ownProgramFile() {
  std::error_code why;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", why);
  if (why) return fail(Error::failure("cannot tell where this program is", why.message()));
  return self;
}

}  // namespace vork
