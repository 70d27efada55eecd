/*
 * Turns one day's entry into the single line a status bar reads. barFormatArg picks the form from
 * its name, and barLine then writes a plain summary or a compact JSON object. The entry's text
 * passes through sanitized first, as markupLine where a bar may parse it and as plainLine
 * otherwise.
 */
#include "host/bar/BarLine.h"

#include <nlohmann/json.hpp>

#include "base/OutsideText.h"
#include "widget/Crew.h"
#include "widget/ShiftData.h"

namespace vork::host {

Result<BarFormat> barFormatArg(std::string_view name) {
  if (name == "plain") return BarFormat::plain;
  if (name == "waybar") return BarFormat::waybar;
  if (name == "i3blocks") return BarFormat::i3blocks;
  return fail(Error::usage("not a bar format: '" + std::string(name) + "' (expected waybar, i3blocks or plain)"));
}

namespace {

// The waybar alt and class of a shift text that names no crew (the answer child's, should it
// ever bring one).
constexpr std::string_view kNoCrewSlug = "unknown";

// Each line of the tooltip as one line of markup.
std::string waybarTooltip(const ShiftEntry& e, std::span<const DayAhead> ahead, std::optional<widget::Crew> crew) {
  std::string today = ShiftData::isoKey(e.date) + ' ' + e.week + ' ' + e.solar;
  if (!e.lunar.empty()) today += ' ' + e.lunar;
  today += ' ' + e.shift;
  // Each line is cleaned by itself and the newlines between them are added afterwards, outside
  // sanitized; dump later writes them as \n escapes, so the JSON stays on one line.
  std::string out = sanitized(today, TextUse::markupLine);
  if (crew)
    out += '\n' +
           sanitized(std::string(widget::crewText(*crew)) + "：" + nextDutyText(e.date, *crew), TextUse::markupLine);
  for (const DayAhead& d : ahead) out += '\n' + sanitized(dayAheadLine(d), TextUse::markupLine);
  return out;
}

}  // namespace

std::string barLine(const ShiftEntry& entry, std::span<const DayAhead> ahead, BarFormat format,
                    std::optional<widget::Crew> crew) {
  switch (format) {
    case BarFormat::plain:
      return sanitized(daySummary(entry), TextUse::plainLine);
    case BarFormat::waybar: {
      const std::optional<widget::Crew> day = widget::crewOf(entry.shift);
      const std::string slug(day ? widget::crewSlug(*day) : kNoCrewSlug);
      auto classes = nlohmann::json::array({"crew-" + slug});
      // Without the test of crew, a shift that names no crew would match a crew that was not
      // given, as two empty optionals compare equal, and the day would be marked.
      if (crew && day == crew) classes.push_back("on-duty");
      const nlohmann::ordered_json j = {{"text", sanitized(entry.shift, TextUse::markupLine)},
                                        {"alt", slug},
                                        {"class", classes},
                                        {"tooltip", waybarTooltip(entry, ahead, crew)}};
      return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    case BarFormat::i3blocks: {
      // Escaped whatever the block says: i3blocks reads Pango markup once a user sets markup=pango.
      const nlohmann::ordered_json j = {{"full_text", sanitized(daySummary(entry), TextUse::markupLine)},
                                        {"short_text", sanitized(entry.shift, TextUse::markupLine)}};
      return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  }
  return {};
}

}  // namespace vork::host
