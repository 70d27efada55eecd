#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vork::webview {

// What a script's last expression gave back.
enum class ResultKind {
  text,   // a string; its UTF-8 text is in ScriptResult::text
  other,  // a number, boolean, object …
  none,   // null, undefined, or no value because the script failed
};

struct ScriptResult {
  ResultKind kind = ResultKind::none;
  std::string text;
  std::optional<std::string> error;  // the script raised or could not run
};

using ScriptCompletion = std::function<void(const ScriptResult&)>;

}  // namespace vork::webview
