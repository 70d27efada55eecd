#pragma once

#include <optional>
#include <string>

#include "host/days/DayLoop.h"
#include "widget/ShiftProvider.h"

namespace vork::host {

// What the answer's child writes down its pipe: the provider's entry for now, when to ask again,
// and the lunar labels of the entry's month, as one JSON object.
std::string answerText(const ShiftProvider& provider);

// The parent's reading of that text: the answer, or nothing when the text is not a whole one.
std::optional<DayAnswer> parseAnswer(const std::string& text);

}  // namespace vork::host
