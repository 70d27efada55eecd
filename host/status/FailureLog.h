#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "base/Error.h"

namespace vork::host {

// Which failures of a long-running surface get their line on stderr (the journal, for a user
// service). A surface retries at every reload, and a site that is down would otherwise fill the
// journal with the same line every half hour. The rule: a reason (the error's whole message) is
// printed the first time it comes; again only after a success came between. Reasons that take
// turns (a timeout, then a refused connection, then the timeout again) print once each. A success
// forgets them all, so the first failure after it prints again. The set is bounded: past
// kRemembered distinct reasons the oldest is forgotten (and would print again).
class FailureLog {
 public:
  static constexpr std::size_t kRemembered = 16;

  explicit FailureLog(std::string program) : program_(std::move(program)) {}

  // The line to print for `error` ("PROGRAM: what: why\n", one line whatever the reason holds), or
  // nothing when its reason was printed since the last success.
  std::optional<std::string> lineFor(const Error& error);
  // A success: every reason prints again when it next comes.
  void recovered() { printed_.clear(); }

 private:
  std::string program_;
  std::deque<std::string> printed_;  // the reasons printed since the last success, oldest first
};

}  // namespace vork::host
