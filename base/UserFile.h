#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "base/Error.h"

namespace vork {

// Reads a small file that the programs keep in the user's folders (a setting, a remembered place,
// a unit file), whatever may stand at its name instead: nothing when there is no such file; an
// error, without waiting or reading anything, when the name is not a regular file (a FIFO, a
// device, a folder) or the file holds more than `maxBytes`. No open can block: a FIFO is looked at,
// never opened for reading, and nothing is opened but a regular file.
Result<std::optional<std::string>> readUserFile(const std::filesystem::path& file, std::size_t maxBytes = 64 * 1024);

}  // namespace vork
