#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"
#include "host/status/FailureLog.h"
#include "time/Moment.h"

// Each running surface (a bar module, the tray item, a card) keeps a small record of itself in the
// user's runtime folder, $XDG_RUNTIME_DIR/VORKWidget/surface-NAME-PID: its pid, the start time
// that tells its process from a later one with the same pid, since when it runs and its last
// failure. `VORKWidget status` reads them. The runtime folder is emptied at logout, and a record
// that a crash left behind is told apart by its pid and start time.
namespace vork::host {

enum class Surface { bar, tray, card };

std::string_view surfaceName(Surface surface);  // "bar", "tray", "card"
std::optional<Surface> surfaceNamed(std::string_view name);

struct SurfaceFailure {
  vork::cal::Moment at;
  std::string reason;                            // the error's message
  std::optional<vork::cal::Moment> recoveredAt;  // the first success after it, if one came
  friend bool operator==(const SurfaceFailure&, const SurfaceFailure&) = default;
};

// What one record says.
struct SurfaceFacts {
  Surface surface = Surface::bar;
  pid_t pid = 0;
  std::uint64_t startTicks = 0;  // the process's start in clock ticks after boot (/proc/PID/stat)
  vork::cal::Moment since;       // the same, on the wall clock
  std::optional<SurfaceFailure> lastFailure;
  friend bool operator==(const SurfaceFacts&, const SurfaceFacts&) = default;
};

// A record's text: one JSON object,
//   {"surface":"bar","pid":4242,"startTicks":81234,"since":"2027-01-04T22:00:00Z",
//    "lastFailure":{"at":"…Z","reason":"…","recoveredAt":"…Z"}}
// lastFailure and recoveredAt absent when there is none.
std::string surfaceRecordText(const SurfaceFacts& facts);
// Nothing when the text is no such record.
std::optional<SurfaceFacts> parseSurfaceRecord(std::string_view text);

// $XDG_RUNTIME_DIR/VORKWidget; empty without an absolute XDG_RUNTIME_DIR, where no record is kept.
std::filesystem::path surfaceRecordFolder();
// The record's name in that folder: "surface-bar-4242".
std::string surfaceRecordName(Surface surface, pid_t pid);

// The records in `folder`, sorted by surface and start. A record whose process is gone, or whose
// pid now belongs to a process started at another time, is stale, never running. A record that
// cannot be read (not a regular file, larger than a record can be, no record inside) says why in
// `unreadable`; nothing is opened that could make the reader wait.
struct FoundRecord {
  std::filesystem::path file;
  SurfaceFacts facts;
};
struct SurfaceRecords {
  std::vector<FoundRecord> running;
  std::vector<FoundRecord> stale;
  std::vector<Error> unreadable;
};
SurfaceRecords readSurfaceRecords(const std::filesystem::path& folder);

// The record of this process as one surface, for as long as the object lives: written when it is
// opened, rewritten at each failure and at the first success after one, removed when it goes.
class SurfaceRecord {
 public:
  // Makes the folder (0700) and writes this process's record, after removing the stale records
  // of others that it finds. Without a runtime folder a record that keeps no file, whose failures
  // still reach stderr. An error when the record cannot be written.
  static Result<SurfaceRecord> open(Surface surface);
  // open(), or, when it fails, one line on stderr saying so and a record that keeps no file: a
  // surface runs on without its record.
  static SurfaceRecord openOrReport(Surface surface);

  SurfaceRecord(SurfaceRecord&& other) noexcept;
  SurfaceRecord& operator=(SurfaceRecord&& other) noexcept;
  SurfaceRecord(const SurfaceRecord&) = delete;
  SurfaceRecord& operator=(const SurfaceRecord&) = delete;
  ~SurfaceRecord();

  // Keeps `error` as the last failure, at `at` (the surface's own clock), and prints its line on
  // stderr as FailureLog decides: once per distinct reason until a success comes.
  void noteFailure(const Error& error, vork::cal::Moment at);
  // A success: the last failure is marked recovered (the file is rewritten only when it was not),
  // and every reason prints again.
  void noteRecovered(vork::cal::Moment at);

  const std::filesystem::path& file() const { return file_; }  // empty when none is kept

 private:
  SurfaceRecord(std::filesystem::path file, SurfaceFacts facts);
  void write() const;

  std::filesystem::path file_;
  SurfaceFacts facts_;
  FailureLog log_;
};

}  // namespace vork::host
