/*
 * Keeps one small JSON file per surface process and reads such files back, sorting them into
 * running, stale and unreadable. SurfaceRecord::open gathers the process's facts, clears stale
 * files and then writes its own; noteFailure and noteRecovered change the facts in memory and
 * rewrite the whole file; the destructor removes it. An empty file_ means that no file is owned,
 * so writing and removal are skipped while failures still reach stderr.
 */
#include "host/status/SurfaceRecord.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <system_error>
#include <tuple>
#include <utility>

#include "base/AtomicFile.h"
#include "base/UserFile.h"
#include "host/status/ProcessStart.h"
#include "host/status/RecordJson.h"
#include "time/MomentText.h"

namespace vork::host {
namespace {

using Json = nlohmann::json;
using vork::cal::Moment;

constexpr std::string_view kPrefix = "surface-";
using recordjson::kMaxRecordBytes;
using recordjson::momentIn;

// The name the stderr lines go by, as the rest of the surfaces' messages.
constexpr std::string_view kProgramName = "VORKWidget";

// "surface-bar-4242" → bar, 4242.
std::optional<std::pair<Surface, pid_t>> recordNamed(std::string_view name) {
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  // The first dash after the prefix ends the surface's name, so no name that surfaceName gives may
  // hold a dash.
  const auto dash = name.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto surface = surfaceNamed(name.substr(0, dash));
  const std::string_view digits = name.substr(dash + 1);
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // The number must fill the rest of the name: "surface-bar-42.tmp" stops at the dot and is
  // refused, and "surface-bar--5" parses as -5 and fails the sign test.
  if (!surface || error != std::errc{} || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
  return std::pair{*surface, pid};
}

}  // namespace

std::string_view surfaceName(Surface surface) {
  switch (surface) {
    case Surface::bar:
      return "bar";
    case Surface::tray:
      return "tray";
    case Surface::card:
      return "card";
  }
  fatal("a surface without a name");
}

std::optional<Surface> surfaceNamed(std::string_view name) {
  // A new enumerator must be added to this list by hand; without it surfaceName would write a name
  // that cannot be read back, and the reader would pass over those files.
  for (const Surface s : {Surface::bar, Surface::tray, Surface::card})
    if (surfaceName(s) == name) return s;
  return std::nullopt;
}

std::string surfaceRecordText(const SurfaceFacts& facts) {
  Json j = {{"surface", surfaceName(facts.surface)},
            {"pid", facts.pid},
            {"startTicks", facts.startTicks},
            {"since", vork::cal::formatMomentUTC(facts.since)}};
  if (const auto& f = facts.lastFailure) {
    j["lastFailure"] = {{"at", vork::cal::formatMomentUTC(f->at)}, {"reason", f->reason}};
    if (f->recoveredAt) j["lastFailure"]["recoveredAt"] = vork::cal::formatMomentUTC(*f->recoveredAt);
  }
  return recordjson::recordText(j);
}

std::optional<SurfaceFacts> parseSurfaceRecord(std::string_view text) {
  // With exceptions off, broken text gives a discarded value, which is no object either, so the
  // next test covers both bad syntax and JSON of another kind.
  const Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  SurfaceFacts facts;
  const auto surface = j.find("surface");
  const auto pid = j.find("pid");
  const auto ticks = j.find("startTicks");
  const auto since = momentIn(j, "since");
  if (surface == j.end() || !surface->is_string() || pid == j.end() || !pid->is_number_unsigned() || ticks == j.end() ||
      !ticks->is_number_unsigned() || !since)
    return std::nullopt;
  const auto named = surfaceNamed(surface->get_ref<const std::string&>());
  // The range is checked before the cast: with a 32-bit pid_t, 4294967297 would otherwise narrow
  // to 1 and name another process.
  if (!named || pid->get<std::uint64_t>() == 0 || pid->get<std::uint64_t>() > 0x7fffffff) return std::nullopt;
  facts.surface = *named;
  facts.pid = static_cast<pid_t>(pid->get<std::uint64_t>());
  facts.startTicks = ticks->get<std::uint64_t>();
  facts.since = *since;
  // A missing lastFailure is fine, but one that is there must have both its time and its reason,
  // or the whole record is refused.
  if (const auto f = j.find("lastFailure"); f != j.end()) {
    const auto at = f->is_object() ? momentIn(*f, "at") : std::nullopt;
    const auto reason = f->is_object() ? f->find("reason") : f->end();
    if (!at || reason == f->end() || !reason->is_string()) return std::nullopt;
    facts.lastFailure = SurfaceFailure{*at, reason->get<std::string>(), momentIn(*f, "recoveredAt")};
  }
  return facts;
}

std::filesystem::path surfaceRecordFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::filesystem::path folder(runtime ? runtime : "");
  // An unset variable has become an empty path, which is not absolute, so this one test covers
  // unset, empty and relative values.
  if (!folder.is_absolute()) return {};
  return folder / "VORKWidget";
}

// recordNamed undoes this, so the two must change together.
std::string surfaceRecordName(Surface surface, pid_t pid) {
  return std::string(kPrefix) + std::string(surfaceName(surface)) + "-" + std::to_string(pid);
}

SurfaceRecords readSurfaceRecords(const std::filesystem::path& folder) {
  SurfaceRecords records;
  std::error_code ec;
  std::filesystem::directory_iterator entries(folder, ec);
  if (ec) {
    // No folder: no surface has run since the runtime folder was made.
    if (ec != std::errc::no_such_file_or_directory)
      records.unreadable.push_back(Error::failure("cannot read " + folder.string(), ec.message()));
    return records;
  }
  for (const auto& entry : entries) {
    const auto named = recordNamed(entry.path().filename().string());
    if (!named) continue;  // the card's instance file, a writer's temporary file
    const auto text = readUserFile(entry.path(), kMaxRecordBytes);
    if (!text) {
      records.unreadable.push_back(text.error());
      continue;
    }
    if (!*text) continue;  // gone while the folder was read
    auto facts = parseSurfaceRecord(**text);
    // Name and content must agree: a file named surface-bar-4242 that holds pid 4243 counts as
    // unreadable, not stale, and so open() does not delete it.
    if (!facts || facts->surface != named->first || facts->pid != named->second) {
      records.unreadable.push_back(Error::failure("cannot read " + entry.path().string(), "it is no surface record"));
      continue;
    }
    const auto ticks = processStartTicks(facts->pid);
    if (!ticks) {
      records.unreadable.push_back(Error::failure(
          "cannot tell whether pid " + std::to_string(facts->pid) + " of " + entry.path().string() + " runs",
          ticks.error().message()));
      continue;
    }
    // The outer optional is empty when no process has the pid. With startTicks 81234 on record, a
    // process 4242 that started at tick 95000 is a later one, and the record is stale.
    const bool runs = *ticks && **ticks == facts->startTicks;
    (runs ? records.running : records.stale).push_back({entry.path(), std::move(*facts)});
  }
  for (auto* list : {&records.running, &records.stale})
    std::ranges::sort(*list, [](const FoundRecord& a, const FoundRecord& b) {
      // Surfaces sort in the order the enum declares them: bar, tray, card. The pid settles the
      // order of two that started at the same moment.
      return std::tuple(a.facts.surface, a.facts.since, a.facts.pid) <
             std::tuple(b.facts.surface, b.facts.since, b.facts.pid);
    });
  return records;
}

SurfaceRecord::SurfaceRecord(std::filesystem::path file, SurfaceFacts facts)
    : file_(std::move(file)), facts_(std::move(facts)), log_(std::string(kProgramName)) {}

Result<SurfaceRecord> SurfaceRecord::open(Surface surface) {
  SurfaceFacts facts{.surface = surface, .pid = ::getpid()};
  const std::filesystem::path folder = surfaceRecordFolder();
  // Returns before /proc is read: startTicks and since keep their defaults, which do no harm as
  // this record is not written to a file.
  if (folder.empty()) return SurfaceRecord({}, std::move(facts));

  const auto ticks = TRY(processStartTicks(facts.pid));
  if (!ticks) return fail(Error::failure("cannot read /proc/self/stat", "this process is not in it"));
  facts.startTicks = *ticks;
  facts.since = TRY(startMoment(*ticks));
  // The folder is the user's own, as the runtime folder is.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(Error::system("cannot make " + folder.string()));
  // Whoever starts next clears what a crash left: a record whose process is gone.
  for (const auto& stale : readSurfaceRecords(folder).stale) {
    std::error_code ignored;
    std::filesystem::remove(stale.file, ignored);
  }
  // The arguments may be evaluated in either order, but moving facts only copies its integer pid,
  // so the name is right both ways.
  SurfaceRecord record(folder / surfaceRecordName(surface, facts.pid), std::move(facts));
  if (auto written = writeFileAtomically(record.file_, surfaceRecordText(record.facts_), NewFileMode::ownerOnly);
      !written) {
    record.file_.clear();  // nothing of ours to remove
    return fail(std::move(written).error());
  }
  return record;
}

SurfaceRecord SurfaceRecord::openOrReport(Surface surface) {
  auto record = open(surface);
  if (record) return std::move(*record);
  reportError(kProgramName,
              record.error().withOutcome("VORKWidget status will not show this " + std::string(surfaceName(surface))));
  return SurfaceRecord({}, SurfaceFacts{.surface = surface, .pid = ::getpid()});
}

// The exchange leaves the source's path empty for certain, which a plain move does not promise;
// otherwise the source's destructor could remove the file that now belongs to this object.
SurfaceRecord::SurfaceRecord(SurfaceRecord&& other) noexcept
    : file_(std::exchange(other.file_, {})), facts_(std::move(other.facts_)), log_(std::move(other.log_)) {}

SurfaceRecord& SurfaceRecord::operator=(SurfaceRecord&& other) noexcept {
  // Without this test, self-assignment would delete the record's own file below and then go on as
  // if it were there.
  if (this == &other) return *this;
  if (!file_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
  }
  file_ = std::exchange(other.file_, {});
  facts_ = std::move(other.facts_);
  log_ = std::move(other.log_);
  return *this;
}

SurfaceRecord::~SurfaceRecord() {
  if (file_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(file_, ignored);
}

void SurfaceRecord::noteFailure(const Error& error, Moment at) {
  if (const auto line = log_.lineFor(error)) std::fputs(line->c_str(), stderr);
  // The new failure replaces the earlier one together with its recovery time. This happens even
  // when the log gives no line to print, so the file carries the time of the latest failure.
  facts_.lastFailure = SurfaceFailure{at, recordjson::cutReason(error.message()), std::nullopt};
  write();
}

void SurfaceRecord::noteRecovered(Moment at) {
  log_.recovered();
  // Only the first success after a failure counts: after a failure at 06:00, successes at 06:05
  // and 06:10 leave recoveredAt at 06:05, and the second writes nothing.
  if (!facts_.lastFailure || facts_.lastFailure->recoveredAt) return;
  facts_.lastFailure->recoveredAt = at;
  write();
}

// The file is replaced atomically, so a reader meets the old text or the new one, not a part.
void SurfaceRecord::write() const {
  // Best effort: a record that cannot be rewritten keeps its last state; the failure itself has
  // had its line on stderr.
  if (!file_.empty()) (void)writeFileAtomically(file_, surfaceRecordText(facts_), NewFileMode::ownerOnly);
}

}  // namespace vork::host
