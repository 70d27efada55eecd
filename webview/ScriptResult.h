#pragma once

#include <functional>
#include <string>

#include "base/Error.h"

namespace vork::webview {

// What a script's last expression gave back.
enum class ResultKind {
  text,   // a string; its UTF-8 text is in ScriptValue::text
  other,  // a number, boolean, object …
  none,   // null or undefined
};

struct ScriptValue {
  ResultKind kind = ResultKind::none;
  std::string text;
};

// The value, or an error with the page's or WebKit's words when the script raised or could not run.
using ScriptResult = Result<ScriptValue>;

using ScriptCompletion = std::function<void(const ScriptResult&)>;

}  // namespace vork::webview
