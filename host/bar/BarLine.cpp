/*
 * Turns one day's entry into the single line a status bar reads. The plain and i3blocks forms use
 * the entry alone; the waybar form also takes in the days ahead and the crew, and escapes its
 * visible texts as markup before they are encoded as JSON.
 */
#include "host/bar/BarLine.h"

#include <nlohmann/json.hpp>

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

// The line breaks added here become \n escapes in the JSON, so the tooltip can span several lines
// while the bar still receives one.
std::string waybarTooltip(const ShiftEntry& e, std::span<const DayAhead> ahead, std::string_view crew) {
  std::string out = escapeMarkup(ShiftData::isoKey(e.date)) + ' ' + escapeMarkup(e.week) + ' ' + escapeMarkup(e.solar);
  if (!e.lunar.empty()) out += ' ' + escapeMarkup(e.lunar);
  out += ' ' + escapeMarkup(e.shift);
  if (!crew.empty()) out += '\n' + escapeMarkup(crew) + "：" + escapeMarkup(nextDutyText(e.date, crew));
  for (const DayAhead& d : ahead) out += '\n' + escapeMarkup(dayAheadLine(d));
  return out;
}

}  // namespace

std::string barLine(const ShiftEntry& entry, std::span<const DayAhead> ahead, BarFormat format, std::string_view crew) {
  switch (format) {
    case BarFormat::plain:
      return daySummary(entry);
    case BarFormat::waybar: {
      const std::string slug(widget::crewSlug(entry.shift));
      // An explicit array, so that "class" is a list even when it holds one name.
      auto classes = nlohmann::json::array({"crew-" + slug});
      if (!crew.empty() && entry.shift == crew) classes.push_back("on-duty");
      const nlohmann::ordered_json j = {{"text", escapeMarkup(entry.shift)},
                                        {"alt", slug},
                                        {"class", classes},
                                        {"tooltip", waybarTooltip(entry, ahead, crew)}};
      return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    case BarFormat::i3blocks: {
      const nlohmann::ordered_json j = {{"full_text", daySummary(entry)}, {"short_text", entry.shift}};
      return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  }
  return {};
}

}  // namespace vork::host
