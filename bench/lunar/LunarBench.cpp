// The lunar label's two paths: a month the cache already holds (open the store, read both keys,
// parse the whole document, find the day), and a month that must be downloaded from the site
// (here a server on 127.0.0.1) and written to the cache.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "time/MomentText.h"
#include "widget/LunarDocument.h"
#include "widget/LunarSource.h"

namespace {

// A month document shaped like the site's: 31 days, each {"l": month name + day name}.
std::string monthDocument(const char* month) {
  static const char* const kDays[] = {"初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八",
                                      "初九", "初十", "十一", "十二", "十三", "十四", "十五", "十六",
                                      "十七", "十八", "十九", "二十", "廿一", "廿二", "廿三", "廿四",
                                      "廿五", "廿六", "廿七", "廿八", "廿九", "三十", "初一"};
  std::string out = "{\n";
  for (int day = 1; day <= 31; ++day) {
    char key[32];
    std::snprintf(key, sizeof key, "%s-%02d", month, day);
    out += "  \"" + std::string(key) + "\": {\"l\": \"冬月" + kDays[day - 1] + "\"}";
    out += day < 31 ? ",\n" : "\n";
  }
  return out + "}\n";
}

// A site on 127.0.0.1 and a scratch data folder, for the whole run.
struct Fixture {
  httplib::Server server;
  std::thread thread;
  std::string origin;
  std::filesystem::path home;

  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vork-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    home = pattern;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    // Without it, the header and body writes meet the client's delayed ACK: 40 ms a request.
    server.set_tcp_nodelay(true);
    server.Get(R"(/assets/v2/data/lunar/(\d{4}-\d{2})\.json)", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(monthDocument(req.matches[1].str().c_str()), "application/json; charset=utf-8");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) std::abort();
    origin = "http://127.0.0.1:" + std::to_string(port);
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Fixture() {
    server.stop();
    thread.join();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

vork::cal::Moment at(const char* iso) { return *vork::cal::parseMoment(iso); }

void BM_LunarLabel_CachedMonth(benchmark::State& state) {
  const ShiftData::LunarSource source{fixture().origin, "bench.cached"};
  const auto moment = at("2026-12-16T09:00:00+08:00");
  if (ShiftData::lunarLabelFrom(moment, source) != "冬月十六") state.SkipWithError("no label from the site");
  for (auto _ : state) benchmark::DoNotOptimize(ShiftData::lunarLabelFrom(moment, source));
}
BENCHMARK(BM_LunarLabel_CachedMonth)->Unit(benchmark::kMicrosecond);

void BM_LunarLabel_DownloadFromLoopback(benchmark::State& state) {
  // Two months in turn: each call finds the other month cached, so it downloads and writes.
  const ShiftData::LunarSource source{fixture().origin, "bench.download"};
  const vork::cal::Moment moments[] = {at("2026-11-16T09:00:00+08:00"), at("2026-12-16T09:00:00+08:00")};
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string label = ShiftData::lunarLabelFrom(moments[i++ % 2], source);
    if (label.empty()) state.SkipWithError("download failed");
    benchmark::DoNotOptimize(label);
  }
}
BENCHMARK(BM_LunarLabel_DownloadFromLoopback)->Unit(benchmark::kMicrosecond);

void BM_LunarDocument_Lookup(benchmark::State& state) {
  const std::string document = monthDocument("2026-12");
  for (auto _ : state) benchmark::DoNotOptimize(ShiftData::lunarLabelInDocument(document, "2026-12-16"));
}
BENCHMARK(BM_LunarDocument_Lookup)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
