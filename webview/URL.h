#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vork::webview {

// An absolute URL that has been parsed (RFC 3986) and written back in normal form.
class URL {
 public:
  static std::optional<URL> parse(std::string_view text);
  const std::string& text() const { return text_; }
  friend bool operator==(const URL&, const URL&) = default;

 private:
  explicit URL(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace vork::webview
