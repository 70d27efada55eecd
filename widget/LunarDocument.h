#pragma once

#include <optional>
#include <string>
#include <string_view>

// Reading the crew site's lunar month documents: a JSON object whose member named by a day key
// ("2022-03-07") is an object whose "l" is that day's lunar label. Pure functions of the text.
namespace ShiftData {

// The "l" of the day's object, unchanged; the empty text when the text is not strict JSON, its top
// level is not an object, the day is missing or not an object, or "l" is missing or not a string.
std::string lunarLabelInDocument(std::string_view documentText, std::string_view dayKey);

// The day's label when the bytes are a month document that answers that day: valid UTF-8, strict
// JSON, a top-level object whose member `dayKey` is an object whose "l" is a string (the empty
// string too). Nothing otherwise: what a download must answer before the month cache keeps it.
std::optional<std::string> answeredLabel(std::string_view bytes, std::string_view dayKey);

// True when the bytes are valid UTF-8 and parse as a JSON object.
bool isMonthDocument(std::string_view bytes);

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUTF8(std::string_view bytes);

}  // namespace ShiftData
