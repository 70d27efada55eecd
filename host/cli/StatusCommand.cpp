#include "host/cli/StatusCommand.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "host/cli/CommandOutput.h"
#include "host/status/Status.h"
#include "host/status/StatusText.h"

namespace vork::host {

Result<> statusCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args) {
  const bool json = TRY(jsonFlagOnly("status", args));
  const Status status = gatherStatus(config.provider.lunarSource());
  // Whatever it has to tell, telling it is a success; only an output that takes none of it fails.
  writeOut(json ? statusJson(status) : statusText(status));
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return fail(Error::system("cannot write the status"));
  return {};
}

}  // namespace vork::host
