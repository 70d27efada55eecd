#include "host/cli/EntryText.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "OutsideLabels.h"
#include "time/MomentText.h"

namespace {

using vork::testing::labelPart;

const ShiftEntry kEntry{*vork::cal::parseMoment("2026-12-17T09:00:00+08:00"), "周四", "12-17", "冬月初九", "乙班"};

// The first control character (C0, DEL or C1) in UTF-8 text, or npos.
std::size_t firstControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) return i;
    if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return i;
  }
  return std::string::npos;
}

// `entry`'s line is for a terminal: one line without controls. Its JSON is for a program: the
// label exactly, every control in it an escape.
TEST(EntryText, TheLineCleansAnOutsideLabelAndTheJsonKeepsItExactly) {
  for (const auto& row : vork::testing::outsideLabels()) {
    ShiftEntry e = kEntry;
    e.lunar = row.label;
    EXPECT_EQ(vork::host::text::line(e), "2026-12-17T01:00:00Z  周四 12-17" + labelPart(row.plain, row) + " 乙班")
        << row.what;
    const std::string json = vork::host::text::json(e);
    EXPECT_EQ(firstControl(json), std::string::npos) << row.what << ": " << json;
    EXPECT_EQ(nlohmann::json::parse(json).at("lunar"), row.label) << row.what << ": " << json;
  }
}

}  // namespace
