#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "time/Moment.h"
#include "time/MomentText.h"

// What the status records' readers and writers share: their JSON members read without trusting
// them, and the cut that keeps a long reason from growing a record.
namespace vork::host::recordjson {

// A reason is kept to this many bytes.
inline constexpr std::size_t kMaxReasonBytes = 2000;
// No record of ours comes near this; a larger file is none.
inline constexpr std::size_t kMaxRecordBytes = 16 * 1024;

inline std::optional<std::string> textIn(const nlohmann::json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

inline std::optional<vork::cal::Moment> momentIn(const nlohmann::json& j, const char* key) {
  const auto text = textIn(j, key);
  return text ? vork::cal::parseMoment(*text) : std::nullopt;
}

// At most kMaxReasonBytes, cut before a UTF-8 sequence rather than inside it, "…" saying so.
inline std::string cutReason(std::string text) {
  if (text.size() <= kMaxReasonBytes) return text;
  std::size_t end = kMaxReasonBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text + "…";
}

// The text of a record: bytes that are no UTF-8 (a reason quotes what came from outside) become
// U+FFFD rather than failing the write.
inline std::string recordText(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace vork::host::recordjson
