#include "base/OutsideText.h"

#include <cstddef>
#include <optional>

namespace vork {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// One step of reading UTF-8, by Unicode's table of well-formed byte sequences: the code point at
// the front and its length in bytes, or no code point and the length of the ill-formed part. That
// part is the longest start of a well-formed sequence found there, at least one byte: replaced as
// one U+FFFD, as Unicode recommends, a cut-off character costs one mark and the next one survives.
struct Step {
  std::optional<char32_t> point;
  std::size_t length = 1;
};

Step readFront(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t point = 0;
  // The second byte's range narrows where a wider range would allow an overlong form, a surrogate
  // (ED A0..BF) or a code point past U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, point = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, point = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {std::nullopt, 1};  // a continuation byte without a lead, C0, C1 or F5..FF
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {std::nullopt, i};
    const unsigned char next = byte(i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return {std::nullopt, i};
    point = (point << 6) | (next & 0x3Fu);
  }
  return {point, length};
}

// What a code point is to a one-line surface.
enum class Role {
  text,     // shown as it is (or escaped, where the format reads it)
  blank,    // a line break or a tab: one space
  dropped,  // a control: nothing
};

Role roleOf(char32_t c) {
  switch (c) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case 0x85:    // NEL
    case 0x2028:  // LINE SEPARATOR
    case 0x2029:  // PARAGRAPH SEPARATOR
      return Role::blank;
    default:
      break;
  }
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return Role::dropped;
  // Embeddings and overrides (LRE RLE PDF LRO RLO), isolates (LRI RLI FSI PDI): a label holding
  // one would turn the crew after it around on the line.
  if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return Role::dropped;
  return Role::text;
}

void appendHex(std::string& out, std::string_view prefix, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15u];
}

// quotedLine's spelling of a code point that is not shown as it is.
void appendQuoted(std::string& out, char32_t c) {
  if (c == U'\n') {
    out += "\\n";
  } else if (c < 0x80) {
    appendHex(out, "\\x", static_cast<unsigned>(c), 2);
  } else {
    appendHex(out, "\\u", static_cast<unsigned>(c), 4);
  }
}

// The entity for a character that markup reads, or nothing for one it shows as it is.
std::optional<std::string_view> markupEntity(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&apos;";
    default:
      return std::nullopt;
  }
}

// A character shown as it is, its bytes `bytes`, escaped as `use` needs.
void appendText(std::string& out, std::string_view bytes, TextUse use) {
  switch (use) {
    case TextUse::plainLine:
    case TextUse::quotedLine:
      out += bytes;
      return;
    case TextUse::markupLine:
      out += bytes.size() == 1 ? markupEntity(bytes.front()).value_or(bytes) : bytes;
      return;
    case TextUse::menuLabel:
      out += bytes == "_" ? std::string_view("__") : bytes;
      return;
  }
}

}  // namespace

std::string sanitized(std::string_view text, TextUse use) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Step step = readFront(text.substr(at));
    const std::string_view bytes = text.substr(at, step.length);
    at += step.length;
    if (!step.point) {
      if (use == TextUse::quotedLine) {
        for (const char b : bytes) appendHex(out, "\\x", static_cast<unsigned char>(b), 2);
      } else {
        out += kReplacement;
      }
      continue;
    }
    const char32_t c = *step.point;
    switch (roleOf(c)) {
      case Role::text:
        appendText(out, bytes, use);
        break;
      case Role::blank:
        if (use == TextUse::quotedLine) {
          appendQuoted(out, c);
        } else if (c != U'\r' || at == text.size() || text[at] != '\n') {
          out += ' ';  // CR LF is one line break: its LF makes the space
        }
        break;
      case Role::dropped:
        if (use == TextUse::quotedLine) appendQuoted(out, c);
        break;
    }
  }
  return out;
}

std::string escapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (const auto entity = markupEntity(c)) {
      out += *entity;
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace vork
