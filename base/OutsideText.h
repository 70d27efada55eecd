#pragma once

#include <string>
#include <string_view>

// Text from outside (a site's month document, a command line, a file in the user's folders) made
// fit for the surface that shows it: a terminal, a status-bar line, a tooltip, a notification, a
// menu, the card. Pure functions; the surfaces call them on what they show, so that the values
// themselves stay exactly as they came.
namespace vork {

// What the text becomes part of, and so what its format reads besides characters.
enum class TextUse {
  plainLine,   // one line of plain text: a terminal's line, a plain bar line, the tray's label, the card
  markupLine,  // one line of Pango markup: i3blocks' and Waybar's texts, tooltips, notification bodies
  menuLabel,   // one dbusmenu label: a '_' marks the access key, "__" shows one '_'
  quotedLine,  // one line of a report that says what it was given: controls written as \n, \xHH, \uHHHH
};

// `text` as `use` shows it, always valid UTF-8 and always one line. For every use but quotedLine:
// an ill-formed UTF-8 sequence becomes U+FFFD; a line break (LF, CR LF, CR, VT, FF, NEL, U+2028,
// U+2029) or a tab becomes one space; every other control character (C0, DEL, C1) is dropped, and
// so are the bidirectional embeddings, overrides and isolates (U+202A..U+202E, U+2066..U+2069),
// which would reorder the text that follows them on the line. Then markupLine escapes markup and
// menuLabel doubles '_'. quotedLine writes '\n' as \n, other C0 controls, DEL and each byte of an
// ill-formed sequence as \xHH, and the C1 controls, U+2028, U+2029 and the bidirectional
// controls as \uHHHH.
std::string sanitized(std::string_view text, TextUse use);

// Text that Pango markup shows as it is: & < > " ' escaped as entities, nothing else changed.
std::string escapeMarkup(std::string_view text);

}  // namespace vork
