// The card's cost: drawing in a warm process, and a whole `VORKWidget render` process with its
// wall time and peak resident set (the widget's memory budget is 25 MiB) beside a bare Pango/Cairo
// program that draws the same card (BareCard.cpp), with the month cached and downloading.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cardview/PngFile.h"
#include "cardview/Renderer.h"
#include "config/SiteConfig.h"
#include "time/MomentText.h"
#include "timeline/Family.h"
#include "widget/ShiftWidgetView.h"

extern char** environ;

namespace {

using vork::timeline::Family;

vork::Size pointsOf(Family f) {
  const auto s = vork::timeline::displaySize(f);
  return {s.width, s.height};
}

const ShiftEntry kEntry{*vork::cal::parseMoment("2022-03-07T09:00:00+08:00"), "周一", "3-07", "二月初五", "乙班"};

// args: family index, scale in percent (a desktop's 125 % and 150 % beside the whole scales)
void BM_Card_Draw(benchmark::State& state) {
  const Family family = vork::timeline::allFamilies[static_cast<std::size_t>(state.range(0))];
  const double scale = static_cast<double>(state.range(1)) / 100;
  const vork::cardview::Renderer renderer;
  const vork::cardview::View card = ShiftWidgetView(kEntry).body();
  benchmark::DoNotOptimize(renderer.draw(card, pointsOf(family), scale));  // fonts loaded before timing
  for (auto _ : state) benchmark::DoNotOptimize(renderer.draw(card, pointsOf(family), scale));
  state.SetLabel(std::string(vork::timeline::familyShortName(family)) + " @" + std::to_string(state.range(1)) + "%");
}
BENCHMARK(BM_Card_Draw)->ArgsProduct({{0, 1}, {100, 125, 150, 200, 300}})->Unit(benchmark::kMicrosecond);

void BM_Card_EncodePng(benchmark::State& state) {
  const vork::cardview::Renderer renderer;
  const auto drawing = renderer.draw(ShiftWidgetView(kEntry).body(), pointsOf(Family::systemMedium), 2);
  for (auto _ : state) benchmark::DoNotOptimize(vork::cardview::encodePng(drawing.bitmap));
  state.SetLabel("medium @2x");
}
BENCHMARK(BM_Card_EncodePng)->Unit(benchmark::kMicrosecond);

// --- Whole processes: `VORKWidget render` beside a bare Pango/Cairo program (bare_card) ---------
// Each iteration starts one process and waits for it; the time is its wall time from spawn to
// reaped, and `peak_rss_MiB` the largest resident set of any process of the iteration (wait4
// counts the render's answer child in, when it has one; `answer-child` alone shows the child's).
// The month is downloaded from a site this benchmark serves at the build's site origin (port 8417
// unless VORK_SITE_URL said otherwise); when another program holds that port, run the benchmark in
// a network namespace of its own:
//   unshare -rn sh -c 'ip link set lo up && build/bench/cardview/bench_cardview
//     --benchmark_filter=Process --benchmark_enable_random_interleaving=true'
// (Interleaved repetitions spread a busy machine's noise over the render and its peer alike.)

// A whole month's document, like the site's.
std::string monthDocument(const std::string& month) {
  std::string out = "{";
  for (int day = 1; day <= 31; ++day) {
    out += "\"" + month + (day < 10 ? "-0" : "-") + std::to_string(day) + "\":{\"l\":\"二月初五\"}";
    out += day < 31 ? "," : "}";
  }
  return out;
}

// The site at the build's origin, for the whole run; no port when it cannot be had.
struct Site {
  httplib::Server server;
  std::thread thread;
  bool up = false;

  Site() {
    const std::string_view origin = vork::kSiteBaseURL;
    const auto colon = origin.rfind(':');
    const int port = colon == std::string_view::npos ? 0 : std::atoi(std::string(origin.substr(colon + 1)).c_str());
    // Without it, the header and body writes meet the client's delayed ACK: 40 ms a request.
    server.set_tcp_nodelay(true);
    server.Get(R"(/assets/v2/data/lunar/(\d{4}-\d{2})\.json)", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(monthDocument(req.matches[1].str()), "application/json; charset=utf-8");
    });
    if (port <= 0 || !origin.starts_with("http://127.0.0.1:") || !server.bind_to_port("127.0.0.1", port)) return;
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    up = true;
  }
  ~Site() {
    if (!up) return;
    server.stop();
    thread.join();
  }
};

Site& site() {
  static Site s;
  return s;
}

struct ProcessRun {
  double seconds = 0;
  double cpuSeconds = 0;  // user and system, the process's and its reaped children's
  double peakMiB = 0;
};

// Starts argv with `setEnv` added to this environment and waits for it: its wall time and the
// peak resident set of it and its reaped children; nothing when it failed.
std::optional<ProcessRun> runWhole(const std::vector<std::string>& argv, const std::vector<std::string>& setEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const auto& kv : setEnv) {
    const std::string name = kv.substr(0, kv.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
    env.push_back(kv);
  }
  for (const char* proxy : {"http_proxy=", "all_proxy=", "ALL_PROXY="})
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(proxy); });
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  // What it prints (the answer child's answer) is not the benchmark's.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, args[0], &files, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return std::nullopt;
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return ProcessRun{wall.count(), seconds(usage.ru_utime) + seconds(usage.ru_stime),
                    static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// A scratch data folder (the month cache's home) for one benchmark.
struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vork-bench-render-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
  std::string dataHome() const { return "XDG_DATA_HOME=" + (dir / "data").string(); }
  std::string png() const { return (dir / "card.png").string(); }
  void forgetTheMonth() const { std::filesystem::remove_all(dir / "data"); }
};

enum class Month { cached, downloading };

// Runs `argv` once per iteration as one whole process, timed by hand.
void measureProcesses(benchmark::State& state, const std::vector<std::string>& argv, const Scratch& scratch,
                      Month month) {
  if (!site().up) {
    state.SkipWithError("no site at the build's origin: its port is taken (see unshare above)");
    return;
  }
  if (month == Month::cached && !runWhole(argv, {scratch.dataHome()})) {
    state.SkipWithError("the first run failed");
    return;
  }
  double peak = 0;
  double cpu = 0;
  for (auto _ : state) {
    if (month == Month::downloading) scratch.forgetTheMonth();
    const auto run = runWhole(argv, {scratch.dataHome()});
    if (!run) {
      state.SkipWithError((argv.front() + " failed").c_str());
      return;
    }
    state.SetIterationTime(run->seconds);
    peak = std::max(peak, run->peakMiB);
    cpu += run->cpuSeconds;
  }
  state.counters["peak_rss_MiB"] = peak;
  // CPU time is what a loaded machine disturbs least: wall time waits for other processes too.
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}

const char* const kRenderMoment = "2022-03-07T09:00:00+08:00";

// args: family index, scale, month (0 cached, 1 downloading)
void BM_Process_Render(benchmark::State& state) {
  const Family family = vork::timeline::allFamilies[static_cast<std::size_t>(state.range(0))];
  const std::string scale = std::to_string(state.range(1));
  const Month month = state.range(2) == 0 ? Month::cached : Month::downloading;
  const Scratch scratch;
  measureProcesses(state,
                   {VORK_WIDGET_BIN, "render", "--family", std::string(vork::timeline::familyShortName(family)),
                    "--scale", scale, "--at", kRenderMoment, "--output", scratch.png()},
                   scratch, month);
  state.SetLabel(std::string(vork::timeline::familyShortName(family)) + " @" + scale + "x " +
                 (month == Month::cached ? "cached" : "downloading"));
}

// The same card from Pango and Cairo alone. args: family index, scale
void BM_Process_Bare(benchmark::State& state) {
  const Family family = vork::timeline::allFamilies[static_cast<std::size_t>(state.range(0))];
  const vork::Size points = pointsOf(family);
  const std::string scale = std::to_string(state.range(1));
  const Scratch scratch;
  measureProcesses(
      state, {VORK_BARE_CARD_BIN, std::to_string(points.width), std::to_string(points.height), scale, scratch.png()},
      scratch, Month::cached);
  state.SetLabel(std::string(vork::timeline::familyShortName(family)) + " @" + scale + "x");
}

// The render's answer child alone, downloading the month: the bar's program, which render starts.
void BM_Process_AnswerChild(benchmark::State& state) {
  const Scratch scratch;
  const auto at = std::to_string(vork::cal::unixMillis(*vork::cal::parseMoment(kRenderMoment)));
  measureProcesses(state, {VORK_WIDGET_BAR_BIN, "answer-child", "--at-ms", at}, scratch, Month::downloading);
  state.SetLabel("downloading");
}

constexpr int kRepetitions = 10;

// Every whole-process row alike: five processes an iteration, ten repetitions, their spread.
void asProcessRuns(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(5)
      ->Repetitions(kRepetitions)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

BENCHMARK(BM_Process_Bare)->ArgsProduct({{0, 1}, {1, 2}})->Apply(asProcessRuns);
BENCHMARK(BM_Process_Render)->ArgsProduct({{0, 1}, {1, 2}, {0, 1}})->Apply(asProcessRuns);
BENCHMARK(BM_Process_AnswerChild)->Apply(asProcessRuns);

}  // namespace

BENCHMARK_MAIN();
