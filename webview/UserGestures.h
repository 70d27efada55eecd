#pragma once

// Where the user's own clicks and key presses have led, so that a download can tell whether the
// user asked for it. WebKit says so of a navigation (its navigation action) but not of a download,
// which starts a moment later from a navigation to the same address: a link with `download`, a
// response the view cannot show or that the server calls an attachment (after any redirects: each
// redirect is a navigation action of its own, and it keeps the gesture of the first).

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace vork::webview {

class UserGestures {
 public:
  // A navigation the user started, to this address.
  void record(std::string url);
  // Whether a navigation the user started led to this address. It is used up: one click, one
  // download.
  bool take(std::string_view url);
  // The main frame has a new page: where the user's gestures on the last one led has been settled.
  void clear() { urls_.clear(); }

 private:
  // More than a user clicks while a download's server has yet to answer. A handler that turns one
  // click into countless navigations cannot make this grow without end.
  static constexpr std::size_t kKept = 32;
  std::deque<std::string> urls_;  // oldest first
};

}  // namespace vork::webview
