#pragma once

#include <string>
#include <string_view>

#include "base/Error.h"

namespace vork::webview {

// An absolute URL that has been parsed (RFC 3986) and written back in normal form.
class URL {
 public:
  // An error saying what is wrong with a text that is no address a web view can open.
  static Result<URL> parse(std::string_view text);
  const std::string& text() const { return text_; }
  friend bool operator==(const URL&, const URL&) = default;

 private:
  explicit URL(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace vork::webview
