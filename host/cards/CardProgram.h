#pragma once

#include <functional>

#include "base/Error.h"
#include "host/cards/ShowOptions.h"
#include "widget/ShiftWidget.h"

namespace vork::host {

// A card program's own card, once its command line is read: the exit status, or the error.
using CardRun = std::function<Result<int>(const ShowOptions& options)>;

// The start both card programs share: the hidden answer command first (before a display or a
// toolkit is touched: an answer child loads neither), then `show`'s options or its help, then the
// card. Its error is one line on stderr; the process's exit status.
int runCardProgram(const ShiftWidget::Configuration& config, int argc, char** argv, const CardRun& run);

}  // namespace vork::host
