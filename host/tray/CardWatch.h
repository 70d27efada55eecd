#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "base/Error.h"
#include "base/ProcessState.h"

namespace vork::host {

// Which desktop card runs on the display, whoever started it: the instance file's folder is
// watched for a card that takes the file, and the card that holds it through its pidfd until it
// ends. On GLib's main loop.
class CardWatch {
 public:
  // `file`: the display's instance file (see cardInstanceFile; empty: nothing to watch);
  // `changed`: a card took the file, or the one watched ended. A card that runs already is
  // watched from the start. `unwatched`: why a card that holds the file cannot be watched (its
  // end is then learnt at the next look); reportError's line when empty.
  CardWatch(std::filesystem::path file, std::function<void()> changed,
            std::function<void(const Error&)> unwatched = {});
  ~CardWatch();
  CardWatch(const CardWatch&) = delete;
  CardWatch& operator=(const CardWatch&) = delete;

  // The card that holds the file now, read afresh (see runningCard).
  Result<ProcessState> holder() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vork::host
