#pragma once

#include <string_view>

#include "base/Error.h"

namespace vork {

// Writes every byte of `bytes` to `fd`, going on after a short write or an interrupted one. The
// error says why the descriptor took no more: EPIPE for a reader that went away, ENOSPC, EIO ...
Result<> writeAll(int fd, std::string_view bytes);

}  // namespace vork
