#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

namespace vork {

// The file of the running program, as the kernel names it (/proc/self/exe); nothing when it cannot
// be read, with the reason in `why`. Each caller decides what that means for it.
std::optional<std::filesystem::path> ownProgramFile(std::error_code& why);

}  // namespace vork
