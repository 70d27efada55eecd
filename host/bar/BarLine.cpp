#include "host/bar/BarLine.h"

#include <nlohmann/json.hpp>

#include "widget/ShanghaiDay.h"
#include "widget/ShiftData.h"

namespace vork::host {

std::optional<BarFormat> barFormatNamed(std::string_view name) {
  if (name == "plain") return BarFormat::plain;
  if (name == "waybar") return BarFormat::waybar;
  if (name == "i3blocks") return BarFormat::i3blocks;
  return std::nullopt;
}

std::vector<BarDay> daysAfter(vork::cal::Moment today, int count) {
  std::vector<BarDay> days;
  const std::int64_t first = widget::shanghaiDay(today);
  for (int i = 1; i <= count; ++i) {
    const auto noon = widget::shanghaiNoon(first + i);
    days.push_back({ShiftData::solarDate(noon), ShiftData::weekName(noon), ShiftData::shiftName(noon)});
  }
  return days;
}

std::string escapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

// 乙班 周四 12-17 冬月初九, the lunar label left out when there is none.
std::string summary(const ShiftEntry& e) {
  std::string out = e.shift + ' ' + e.week + ' ' + e.solar;
  if (!e.lunar.empty()) out += ' ' + e.lunar;
  return out;
}

std::string waybarTooltip(const ShiftEntry& e, std::span<const BarDay> ahead, std::string_view crew) {
  std::string out = escapeMarkup(ShiftData::isoKey(e.date)) + ' ' + escapeMarkup(e.week) + ' ' + escapeMarkup(e.solar);
  if (!e.lunar.empty()) out += ' ' + escapeMarkup(e.lunar);
  out += ' ' + escapeMarkup(e.shift);
  if (!crew.empty()) out += '\n' + escapeMarkup(crew) + "：" + escapeMarkup(nextDutyText(e.date, crew));
  for (const BarDay& d : ahead)
    out += '\n' + escapeMarkup(d.solar) + ' ' + escapeMarkup(d.week) + ' ' + escapeMarkup(d.shift);
  return out;
}

}  // namespace

std::string nextDutyText(vork::cal::Moment today, std::string_view crew) {
  static constexpr std::string_view kSoon[] = {"今天值班", "明天值班", "后天值班"};
  const std::int64_t first = widget::shanghaiDay(today);
  // One crew in every three days: the next duty is at most two days away.
  for (std::int64_t i = 0; i < 3; ++i) {
    const auto noon = widget::shanghaiNoon(first + i);
    if (ShiftData::shiftName(noon) == crew) return std::string(kSoon[i]);
  }
  return {};  // not a crew of the rotation
}

std::string barLine(const ShiftEntry& entry, std::span<const BarDay> ahead, BarFormat format, std::string_view crew) {
  switch (format) {
    case BarFormat::plain:
      return summary(entry);
    case BarFormat::waybar: {
      const std::string slug(widget::crewSlug(entry.shift));
      auto classes = nlohmann::json::array({"crew-" + slug});
      if (!crew.empty() && entry.shift == crew) classes.push_back("on-duty");
      const nlohmann::ordered_json j = {{"text", escapeMarkup(entry.shift)},
                                        {"alt", slug},
                                        {"class", classes},
                                        {"tooltip", waybarTooltip(entry, ahead, crew)}};
      return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    case BarFormat::i3blocks: {
      const nlohmann::ordered_json j = {{"full_text", summary(entry)}, {"short_text", entry.shift}};
      return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  }
  return {};
}

}  // namespace vork::host
