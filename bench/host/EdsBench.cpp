// How long evolution-data-server takes to start and to answer, through the calls the calendar
// subscription makes, on a private EDS (tests/support's PrivateEds). GLib gives a process one
// session bus, so one EDS serves the whole run: the cold start is measured once, first.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "PrivateEds.h"
#include "host/calendar/CalendarFeed.h"
#include "host/calendar/eds/EdsSource.h"
#include "time/Moment.h"

namespace {

namespace eds = vork::host::eds;
using Clock = std::chrono::steady_clock;

vork::testing::PrivateEds& privateEds() {
  static const auto instance = std::make_unique<vork::testing::PrivateEds>();
  return *instance;
}

// The file as the subscription writes it: the default span of the feed, all crews (some 400 days).
std::filesystem::path feedFile() {
  const auto file = privateEds().home().dataHome() / "vork.ics";
  std::ofstream(file) << vork::host::calendarFeed(
      vork::host::defaultFeedRange(vork::cal::momentFromUnixMillis(1799107200000)));
  return file;
}

void check(bool ok, benchmark::State& state, const char* what) {
  if (!ok) state.SkipWithError(what);
}

// From nothing running to the source saved and its events counted: the registry and the calendar
// factory started by D-Bus activation, the backend reading the file.
void BM_Eds_ColdStart(benchmark::State& state) {
  const auto file = feedFile();
  for (auto _ : state) {
    const auto start = Clock::now();
    check(eds::saveSource({"VORK 班次", file}).has_value(), state, "saveSource failed");
    const auto saved = Clock::now();
    const auto answer = eds::sourceState();
    check(answer && *answer && (*answer)->events > 0, state, "sourceState failed");
    const auto read = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(read - start).count());
    state.counters["registry_and_save_ms"] = std::chrono::duration<double, std::milli>(saved - start).count();
    state.counters["factory_and_read_ms"] = std::chrono::duration<double, std::milli>(read - saved).count();
  }
}
BENCHMARK(BM_Eds_ColdStart)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// What `calendar status` asks of a running EDS: the registry, the calendar opened, its events.
void BM_Eds_SourceState(benchmark::State& state) {
  for (auto _ : state) {
    const auto answer = eds::sourceState();
    check(answer && *answer, state, "sourceState failed");
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_Eds_SourceState)->Unit(benchmark::kMillisecond);

// The daily refresh's part in EDS, with the file rewritten a second or more before: the stamp, and
// the backend reading the file again. (Rewritten within the second, add the wait for it to turn.)
void BM_Eds_Reload(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    feedFile();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    state.ResumeTiming();
    check(eds::reloadSource().has_value(), state, "reloadSource failed");
  }
}
BENCHMARK(BM_Eds_Reload)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
