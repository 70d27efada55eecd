/*
 * Lets a remembered reason through once; a repeat does not refresh its place, so the reason
 * printed longest ago is dropped first.
 */
#include "host/status/FailureLog.h"

#include <algorithm>

namespace vork::host {

std::optional<std::string> FailureLog::lineFor(const Error& error) {
  std::string reason = error.message();
  if (std::ranges::find(printed_, reason) != printed_.end()) return std::nullopt;
  if (printed_.size() == kRemembered) printed_.pop_front();
  printed_.push_back(std::move(reason));
  return reportLine(program_, error);
}

}  // namespace vork::host
