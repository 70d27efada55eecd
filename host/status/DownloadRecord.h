#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "time/Moment.h"

// What became of the month downloads, for `VORKWidget status`: the month cache itself keeps no
// time and holds the two keys the widget reads, so the last month stored and the last download
// that failed are kept beside it, in $XDG_STATE_HOME/VORKWidget/downloads.json.
namespace vork::host {

struct StoredMonth {
  std::string month;  // "2027-01"
  vork::cal::Moment at;
  friend bool operator==(const StoredMonth&, const StoredMonth&) = default;
};

struct FailedDownload {
  std::string month;
  vork::cal::Moment at;
  std::string reason;  // the error's message
  friend bool operator==(const FailedDownload&, const FailedDownload&) = default;
};

struct DownloadRecord {
  std::optional<StoredMonth> stored;
  std::optional<FailedDownload> failed;
  friend bool operator==(const DownloadRecord&, const DownloadRecord&) = default;
};

// The record's text: one JSON object,
//   {"stored":{"month":"2027-01","at":"2027-01-01T00:00:03Z"},
//    "failed":{"month":"2027-02","at":"…Z","reason":"…"}}
// either member absent when there is none.
std::string downloadRecordText(const DownloadRecord& record);
// Nothing when the text is no such record.
std::optional<DownloadRecord> parseDownloadRecord(std::string_view text);

// $XDG_STATE_HOME/VORKWidget/downloads.json; nothing when neither XDG_STATE_HOME nor HOME says
// where that is.
std::optional<std::filesystem::path> downloadRecordFile();

// The record in `file`: nothing when there is none; an error when it cannot be read (not a
// regular file, larger than a record can be) or holds no record.
Result<std::optional<DownloadRecord>> readDownloadRecord(const std::filesystem::path& file);

// Notes a download of `month` at `at`: a success as the month stored, a failure with its reason
// as the last failed download; the other half of the record stays. Best effort, for the caller to
// ignore or report: the record is replaced atomically, a record that no longer parses is started
// afresh, and anything but a regular file at its name is left alone (the error says so). Two
// processes noting at the same moment may lose one of the notes; the next download notes again.
Result<> noteDownload(std::string_view month, const Result<>& outcome, vork::cal::Moment at);
// The same in `file`.
Result<> noteDownloadIn(const std::filesystem::path& file, std::string_view month, const Result<>& outcome,
                        vork::cal::Moment at);

}  // namespace vork::host
