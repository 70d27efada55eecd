/*
 * Holds recorded addresses in a short queue, dropping the oldest when full.
 */
#include "webview/UserGestures.h"

#include <algorithm>
#include <utility>

namespace vork::webview {

void UserGestures::record(std::string url) {
  if (urls_.size() == kKept) urls_.pop_front();
  urls_.push_back(std::move(url));
}

bool UserGestures::take(std::string_view url) {
  const auto found = std::find(urls_.begin(), urls_.end(), url);
  if (found == urls_.end()) return false;
  // Erases one match only, so an address recorded twice can be taken twice.
  urls_.erase(found);
  return true;
}

}  // namespace vork::webview
