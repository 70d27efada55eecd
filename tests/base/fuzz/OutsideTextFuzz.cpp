// Fuzz harness: any bytes as text from outside (a lunar label, an argument quoted in an error),
// made fit for each surface by sanitized (base/OutsideText.h), and escaped by escapeMarkup.
//
// Properties, on every input and every use:
// - the text is valid UTF-8 (checked by the month document's own reader, ShiftData::isValidUTF8)
//   and one line: no C0 control, no DEL, no C1 control, no U+2028 or U+2029, no bidirectional
//   embedding, override or isolate;
// - plainLine changes nothing in text that is valid UTF-8 without such characters, and nothing more
//   when done again; quotedLine likewise;
// - markupLine holds no raw '<' or '>', each '&' starts one of the five entities it writes, and
//   reading the entities back gives plainLine's text; menuLabel's '_' come in pairs, and one of
//   each pair taken away gives plainLine's text;
// - escapeMarkup's entities read back give its input exactly.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/OutsideText.h"
#include "tests/support/FuzzCheck.h"
#include "widget/LunarDocument.h"

using vork::sanitized;
using vork::TextUse;
using vork::fuzz::check;

namespace {

constexpr std::string_view kHarness = "outside_text";

// The code points of text already known to be valid UTF-8.
template <class Visit>
void eachPoint(std::string_view text, Visit visit) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
    for (std::size_t k = 1; k < length; ++k) point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    visit(point);
    i += length;
  }
}

// What must never come out on one line.
bool breaksTheLine(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

bool isOneLine(std::string_view text) {
  bool ok = true;
  eachPoint(text, [&](char32_t c) { ok = ok && !breaksTheLine(c); });
  return ok;
}

// Markup's text with its entities read back; nothing when it holds a raw '<' or '>', or an '&'
// that starts none of the five entities.
std::optional<std::string> unescapedMarkup(std::string_view markup) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < markup.size();) {
    const char c = markup[i];
    if (c == '<' || c == '>') return std::nullopt;
    if (c != '&') {
      out += c;
      ++i;
      continue;
    }
    bool known = false;
    for (const auto& [entity, character] : kEntities) {
      if (markup.substr(i).starts_with(entity)) {
        out += character;
        i += entity.size();
        known = true;
        break;
      }
    }
    if (!known) return std::nullopt;
  }
  return out;
}

// A menu label's text with each "__" read back as '_'; nothing when a '_' stands alone.
std::optional<std::string> undoubledUnderscores(std::string_view label) {
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    out += label[i];
    if (label[i] != '_') continue;
    if (i + 1 == label.size() || label[i + 1] != '_') return std::nullopt;
    ++i;
  }
  return out;
}

void checkLine(std::string_view shown, std::string_view what, std::string_view input) {
  check(ShiftData::isValidUTF8(shown), kHarness, std::string(what) + " that is no valid UTF-8", input);
  check(isOneLine(shown), kHarness, std::string(what) + " with a control or a line break", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool clean = ShiftData::isValidUTF8(input) && isOneLine(input);

  const std::string plain = sanitized(input, TextUse::plainLine);
  checkLine(plain, "a plain line", input);
  check(!clean || plain == input, kHarness, "a plain line that changed clean text", input);
  check(sanitized(plain, TextUse::plainLine) == plain, kHarness, "a plain line that changes when made again", input);

  const std::string markup = sanitized(input, TextUse::markupLine);
  checkLine(markup, "a line of markup", input);
  const auto read = unescapedMarkup(markup);
  check(read.has_value(), kHarness, "a line of markup with a raw '<', '>' or '&'", markup);
  check(*read == plain, kHarness, "a line of markup that reads back other than the plain line", markup);

  const std::string menu = sanitized(input, TextUse::menuLabel);
  checkLine(menu, "a menu label", input);
  const auto undoubled = undoubledUnderscores(menu);
  check(undoubled.has_value(), kHarness, "a menu label with a '_' that marks an access key", menu);
  check(*undoubled == plain, kHarness, "a menu label that reads other than the plain line", menu);

  const std::string quoted = sanitized(input, TextUse::quotedLine);
  checkLine(quoted, "a quoted line", input);
  check(!clean || quoted == input, kHarness, "a quoted line that changed clean text", input);
  check(sanitized(quoted, TextUse::quotedLine) == quoted, kHarness, "a quoted line that changes when made again",
        input);

  const auto escaped = unescapedMarkup(vork::escapeMarkup(input));
  check(escaped && *escaped == input, kHarness, "escaped markup that does not read back as its text", input);
  return 0;
}
