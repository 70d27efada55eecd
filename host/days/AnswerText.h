#pragma once

#include <string>

#include "base/Error.h"
#include "host/days/DayLoop.h"
#include "widget/LunarSource.h"
#include "widget/ShiftProvider.h"

namespace vork::host {

// What the answer's child writes down its pipe: the entry for the clock's now (its lunar label
// from `source`), when to ask again, the lunar labels of the entry's month, and how the month's
// download went, as one JSON object.
std::string answerText(const ShiftProvider& provider);

// The same answer as a value: the entry of the provider's now, with its lunar label looked up (and
// downloaded when the cache lacks the month), and how that download went.
DayAnswer makeAnswer(const ShiftProvider& provider);

// The parent's reading of that text: the answer, or why the text is not a whole one.
Result<DayAnswer> parseAnswer(const std::string& text);

// The answer's members as answerText writes them, from an answer: for a stand-in child's answer.
std::string answerTextOf(const DayAnswer& answer);

}  // namespace vork::host
