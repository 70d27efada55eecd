/*
 * Times the conversion of civil dates to lunar ones, the building of one month's document, the
 * writing of the whole month table and the serving of one document over HTTP. The last two each
 * create a temporary directory for their files. In the serving benchmark a second thread runs the
 * server while the benchmark's own thread sends the requests, with all setup done before the timed
 * loop.
 */
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "site/FileStamp.h"
#include "site/Generate.h"
#include "site/LunarCalendar.h"
#include "site/MonthDocument.h"
#include "site/SiteFiles.h"
#include "site/StaticServer.h"

namespace {

namespace fs = std::filesystem;

fs::path makeTempDir() {
  std::string pattern = (fs::temp_directory_path() / "vork-site-bench-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs a writable, null-terminated buffer; the
  // returned path copies the name before the buffer goes.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) std::abort();
  return name.data();
}

void BM_Site_LunarFromCivil(benchmark::State& state) {
  const std::int64_t first = vork::cal::daysFromCivil(vork::site::kFirstLunarDay);
  std::int64_t n = 0;
  for (auto _ : state) {
    auto d = vork::site::lunarFromCivil(vork::cal::civilFromDays(first + n));
    benchmark::DoNotOptimize(d);
    // Moves one day per iteration and wraps, so offsets stay within 0 to 72,999 (about 200 years)
    // however many iterations the library runs.
    n = (n + 1) % 73'000;
  }
}
BENCHMARK(BM_Site_LunarFromCivil);

void BM_Site_MonthDocument(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = vork::site::monthDocument({2026, 12});
    benchmark::DoNotOptimize(doc);
  }
}
BENCHMARK(BM_Site_MonthDocument);

// The whole table: 2400 documents, each written atomically (write, fsync, rename).
void BM_Site_Generate200Years(benchmark::State& state) {
  const fs::path out = makeTempDir();
  for (auto _ : state) {
    const auto written = vork::site::generateMonths(vork::site::kFirstMonth, vork::site::kLastMonth, out);
    if (!written) state.SkipWithError(written.error().message().c_str());
    benchmark::DoNotOptimize(written);
  }
  fs::remove_all(out);
}
BENCHMARK(BM_Site_Generate200Years)->Unit(benchmark::kMillisecond)->Iterations(2);

// One month document over loopback HTTP, on a kept-alive connection (arg 1) or a new one (arg 0).
void BM_Site_ServeDocument(benchmark::State& state) {
  const fs::path root = makeTempDir();
  vork::site::generateMonths({2026, 12}, {2026, 12}, root);
  // The server keeps no answer for a file changed within kSettleTime; a real site has long settled.
  std::this_thread::sleep_for(vork::site::kSettleTime + std::chrono::milliseconds(500));
  auto opened = vork::site::SiteFiles::open(root);
  if (!opened) {
    state.SkipWithError(opened.error().message().c_str());
    return;
  }
  // Port 0 asks the system for a free port, so the client below takes the number from the server.
  auto bound = vork::site::StaticServer::bind(std::move(*opened), 0);
  if (!bound) {
    state.SkipWithError(bound.error().message().c_str());
    return;
  }
  auto server = std::move(*bound);
  std::thread serving([&] { server->run(); });
  httplib::Client client("127.0.0.1", server->port());
  client.set_keep_alive(state.range(0) == 1);
  for (auto _ : state) {
    auto res = client.Get("/assets/v2/data/lunar/2026-12.json");
    if (!res || res->status != 200) {
      state.SkipWithError("request failed");
      // Leaves the loop, not the function, so that the thread is still joined: destroying a
      // joinable std::thread terminates the process.
      break;
    }
    benchmark::DoNotOptimize(res->body.size());
  }
  // The join waits for run() to return, so the stop has to come first.
  server->stop();
  serving.join();
  fs::remove_all(root);
}
BENCHMARK(BM_Site_ServeDocument)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
