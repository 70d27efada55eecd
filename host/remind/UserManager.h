#pragma once

#include <string>
#include <vector>

#include "base/Error.h"

// The user's systemd service manager, asked through systemctl: the reminder's timer and the
// calendar's refresh both go through it.
namespace vork::host {

// Runs `systemctl --user --quiet ARGS...` (no shell; its output goes nowhere): its exit status (128
// when a signal ended it), or why it could not be started ("cannot start systemctl: No such file
// or directory").
Result<int> systemctlUser(std::vector<std::string> args);

// Whether this user's service manager answers: only then can a timer be enabled now. One that
// cannot be asked (no systemctl) is the error, for the caller to say or pass over.
Result<bool> userManagerRunning();

}  // namespace vork::host
