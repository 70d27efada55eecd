#include "widget/LunarDocument.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace ShiftData {

namespace {

using nlohmann::json;

// Strict RFC 8259: no comments, no trailing commas; parse errors come back as a discarded value
// instead of an exception. The reader also rejects invalid UTF-8 inside strings. It ends its input
// at a NUL byte, which JSON allows nowhere, and would read a document followed by one and anything
// at all as that document: such a text is no JSON.
json parseStrict(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return json(json::value_t::discarded);
  return json::parse(text.begin(), text.end(), /*cb=*/nullptr, /*allow_exceptions=*/false,
                     /*ignore_comments=*/false);
}

std::optional<std::string> labelIn(std::string_view documentText, std::string_view dayKey) {
  const json document = parseStrict(documentText);
  if (!document.is_object()) return std::nullopt;  // also the discarded value of a parse failure
  const auto day = document.find(dayKey);
  if (day == document.end() || !day->is_object()) return std::nullopt;
  const auto label = day->find("l");
  if (label == day->end() || !label->is_string()) return std::nullopt;
  return label->get_ref<const std::string&>();
}

}  // namespace

std::string lunarLabelInDocument(std::string_view documentText, std::string_view dayKey) {
  return labelIn(documentText, dayKey).value_or(std::string());
}

std::optional<std::string> answeredLabel(std::string_view bytes, std::string_view dayKey) {
  if (!isValidUTF8(bytes)) return std::nullopt;
  return labelIn(bytes, dayKey);
}

bool isMonthDocument(std::string_view bytes) { return isValidUTF8(bytes) && parseStrict(bytes).is_object(); }

bool isValidUTF8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    int length;
    std::uint32_t cp;
    std::uint32_t least;
    if ((lead & 0xE0) == 0xC0) {
      length = 2, cp = lead & 0x1Fu, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, cp = lead & 0x0Fu, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, cp = lead & 0x07u, least = 0x10000;
    } else {
      return false;  // a continuation byte without a lead, or 0xF8..0xFF
    }
    if (end - p < length) return false;
    for (int i = 1; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3Fu);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += length;
  }
  return true;
}

}  // namespace ShiftData
