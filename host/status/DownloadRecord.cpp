/*
 * Turns the download record into JSON text and back, and updates it on disk by reading, changing
 * and replacing it. noteDownload finds the file and hands over to noteDownloadIn, which parses
 * what is there, overwrites one half and writes the whole text back. Parsing is all or nothing:
 * one malformed half makes the whole text no record.
 */
#include "host/status/DownloadRecord.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "base/AtomicFile.h"
#include "base/UserFile.h"
#include "base/XdgDirs.h"
#include "host/status/RecordJson.h"
#include "time/MomentText.h"

namespace vork::host {
namespace {

using Json = nlohmann::json;
using vork::cal::Moment;

using recordjson::kMaxRecordBytes;
using recordjson::momentIn;
using recordjson::textIn;

}  // namespace

std::string downloadRecordText(const DownloadRecord& record) {
  Json j = Json::object();
  // A missing half leaves its key out instead of writing null, because parseDownloadRecord takes a
  // null there for a malformed record.
  if (const auto& s = record.stored) j["stored"] = {{"month", s->month}, {"at", vork::cal::formatMomentUTC(s->at)}};
  if (const auto& f = record.failed)
    j["failed"] = {{"month", f->month}, {"at", vork::cal::formatMomentUTC(f->at)}, {"reason", f->reason}};
  return recordjson::recordText(j);
}

std::optional<DownloadRecord> parseDownloadRecord(std::string_view text) {
  // Without exceptions a syntax error yields a discarded value, which is no object, so broken text
  // and JSON of another shape leave by the same return.
  const Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  DownloadRecord record;
  if (const auto s = j.find("stored"); s != j.end()) {
    if (!s->is_object()) return std::nullopt;
    auto month = textIn(*s, "month");
    const auto at = momentIn(*s, "at");
    if (!month || !at) return std::nullopt;
    record.stored = StoredMonth{std::move(*month), *at};
  }
  if (const auto f = j.find("failed"); f != j.end()) {
    if (!f->is_object()) return std::nullopt;
    auto month = textIn(*f, "month");
    const auto at = momentIn(*f, "at");
    auto reason = textIn(*f, "reason");
    if (!month || !at || !reason) return std::nullopt;
    record.failed = FailedDownload{std::move(*month), *at, std::move(*reason)};
  }
  return record;
}

std::optional<std::filesystem::path> downloadRecordFile() {
  const auto state = xdgBaseFolder(XdgBase::state);
  if (!state) return std::nullopt;
  return *state / "VORKWidget" / "downloads.json";
}

Result<std::optional<DownloadRecord>> readDownloadRecord(const std::filesystem::path& file) {
  const auto text = TRY(readUserFile(file, kMaxRecordBytes));
  if (!text) return std::nullopt;
  auto record = parseDownloadRecord(*text);
  if (!record) return fail(Error::failure("cannot read " + file.string(), "it is no download record"));
  return record;
}

Result<> noteDownloadIn(const std::filesystem::path& file, std::string_view month, const Result<>& outcome, Moment at) {
  // What cannot be read is not replaced; what reads but is no record is ours, and starts afresh.
  const auto text = TRY(readUserFile(file, kMaxRecordBytes));
  DownloadRecord record = text ? parseDownloadRecord(*text).value_or(DownloadRecord{}) : DownloadRecord{};
  // The outcome picks the half to replace. The reason is cut so that the file can be read again
  // under kMaxRecordBytes: 2000 control characters escape to 12000 bytes, below the limit of
  // 16384.
  if (outcome)
    record.stored = StoredMonth{std::string(month), at};
  else
    record.failed = FailedDownload{std::string(month), at, recordjson::cutReason(outcome.error().message())};
  // On the first note the folder may not exist yet; one that is already there sets no error.
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail(Error::failure("cannot make " + file.parent_path().string(), ec.message()));
  return writeFileAtomically(file, downloadRecordText(record));
}

Result<> noteDownload(std::string_view month, const Result<>& outcome, Moment at) {
  const auto file = downloadRecordFile();
  if (!file)
    return fail(Error::failure("cannot note the download", "neither XDG_STATE_HOME nor HOME is an absolute path"));
  return noteDownloadIn(*file, month, outcome, at);
}

}  // namespace vork::host
