#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/Error.h"

// What the command-line commands share: the program's name in messages, stdout, and the reading
// of a `--json` that is a command's only option.
namespace vork::host {

inline constexpr std::string_view kProgram = "VORKWidget";

// Writes `text` to stdout as it is (no formatting, so any byte may appear in it).
void writeOut(const std::string& text);

// For commands whose only option is --json: whether it was given.
Result<bool> jsonFlagOnly(std::string_view command, std::span<const std::string_view> args);

}  // namespace vork::host
