#pragma once

#include <filesystem>

#include "base/Error.h"

namespace vork {

// The file of the running program, as the kernel names it (/proc/self/exe). Each caller decides
// what an error means for it.
Result<std::filesystem::path> ownProgramFile();

}  // namespace vork
