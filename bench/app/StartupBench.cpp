// VORK against `chromium --app=URL` on the same loopback page, side by side in one run:
//   start → first finished load (the page's load event, reported by a beacon to the server),
//   memory of every process of the program (UI, web/renderer, network; PSS) once loaded.
// Run by hand: bench/app/vork_app_bench (it starts its own Xvfb; chromium from Debian's
// package, skipped with a message when absent). Needs the site origin to be http on loopback
// (the default), since the page is served there.
//
// Both programs start as a user starts them, each inside its own sandbox. Chromium refuses its
// sandbox to root (it runs there only with --no-sandbox, which also spares it the sandbox's start),
// while WebKit keeps its own: started as root, the benchmark therefore first becomes the
// unprivileged user nobody. AS_ROOT=1 keeps root, and Chromium without its sandbox.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <config/SiteConfig.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ProcessTree.h"
#include "Xvfb.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The page both programs open: a little of what the crew site has (styles, a honor section,
// the stored theme), and a beacon once the load event has fired.
constexpr const char* kPage = R"(<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>VORK</title>
<style>body{font-family:sans-serif;margin:0;background:#111;color:#eee}header{padding:16px;background:#222}
section{padding:16px}a{color:#e8b64c}</style>
<script>if(!localStorage.getItem('mt-theme'))localStorage.setItem('mt-theme','dark');
addEventListener('load',function(){fetch('/loaded',{cache:'no-store'});});</script></head>
<body><header><h1>今日班次</h1><nav><a href="#honor">荣誉榜</a> <a href="#">排班</a></nav></header>
<section><p>甲班 · 周三 · 12-16 · 冬月初八</p></section>
<section id="honor"><h2>荣誉榜</h2><ol><li>甲班</li><li>丙班</li><li>乙班</li></ol></section></body></html>)";

struct Origin {
  std::string host;
  int port = 0;
};

// The site origin, when it is plain http on a loopback host with a port we can serve on.
std::optional<Origin> loopbackOrigin() {
  static const std::regex re(R"(^http://(127\.0\.0\.1|localhost):([0-9]+)$)");
  std::smatch m;
  const std::string url(vork::kSiteBaseURL);
  if (!std::regex_match(url, m, re)) return std::nullopt;
  return Origin{m[1], std::stoi(m[2])};
}

// Serves the page and notes when the beacon arrives.
class BeaconServer {
 public:
  bool start(const Origin& origin) {
    server_.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kPage, "text/html; charset=utf-8");
    });
    server_.Get("/loaded", [this](const httplib::Request&, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        if (!loadedAt_) loadedAt_ = Clock::now();
      }
      loaded_.notify_all();
      res.status = 204;
    });
    // Connections of earlier runs may linger in TIME-WAIT on the fixed port.
    server_.set_socket_options([](int sock) {
      const int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    if (!server_.bind_to_port(origin.host == "localhost" ? "127.0.0.1" : origin.host.c_str(), origin.port))
      return false;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    return true;
  }
  ~BeaconServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  void reset() {
    std::lock_guard lock(mutex_);
    loadedAt_.reset();
  }
  std::optional<Clock::time_point> waitForLoad(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    loaded_.wait_for(lock, limit, [this] { return loadedAt_.has_value(); });
    return loadedAt_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable loaded_;
  std::optional<Clock::time_point> loadedAt_;
};

// A fresh profile per start: HOME and XDG_* in a new folder; the display's own session bus, never
// the one this process was started from.
std::vector<std::string> environmentFor(const fs::path& home, const vork::testing::Xvfb& display) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    const std::string name = kv.substr(0, kv.find('='));
    if (name == "HOME" || name.starts_with("XDG_") || name == "DBUS_SESSION_BUS_ADDRESS" || name == "DISPLAY" ||
        name == "WAYLAND_DISPLAY")
      continue;
    env.push_back(kv);
  }
  for (const char* sub : {"data", "cache", "config", "runtime"}) fs::create_directories(home / sub);
  fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  env.push_back("HOME=" + home.string());
  env.push_back("XDG_DATA_HOME=" + (home / "data").string());
  env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
  env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
  env.push_back("XDG_RUNTIME_DIR=" + (home / "runtime").string());
  for (const auto& kv : display.environment()) env.push_back(kv);
  return env;
}

// The benchmark reports a missing Xvfb as an error of its own rather than ending the program.
std::optional<vork::testing::Xvfb> startDisplay() {
  try {
    return std::optional<vork::testing::Xvfb>(std::in_place);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

struct Setting {
  std::optional<Origin> origin = loopbackOrigin();
  std::optional<vork::testing::Xvfb> display = startDisplay();
  BeaconServer server;
  bool serving = origin && display && server.start(*origin);
};

Setting& setting() {
  static Setting s;
  return s;
}

enum class Program { vork, chromium };

void BM_App_StartToFirstLoad(benchmark::State& state, Program program) {
  Setting& s = setting();
  if (!s.origin) return state.SkipWithError("VORK_SITE_URL is not http://127.0.0.1:PORT; nothing to serve the page on");
  if (!s.display) return state.SkipWithError("cannot start Xvfb (package xvfb)");
  if (!s.serving) return state.SkipWithError("cannot listen on the site origin's port (is the site stand-in running?)");
  const std::string url = std::string(vork::kSiteBaseURL) + "/";
  if (program == Program::chromium && !fs::exists("/usr/bin/chromium"))
    return state.SkipWithError("chromium is not installed (apt-get install chromium); skipped");

  double pssMB = 0, processes = 0;
  std::map<std::string, double> byName;
  for (auto _ : state) {
    char pattern[] = "/tmp/vork-bench-XXXXXX";
    const fs::path home = mkdtemp(pattern);
    std::vector<std::string> argv;
    switch (program) {
      case Program::vork:
        argv = {VORK_EXE};
        break;
      case Program::chromium:
        argv = {"/usr/bin/chromium",
                "--app=" + url,
                "--user-data-dir=" + (home / "chromium").string(),
                "--no-first-run",
                "--no-default-browser-check",
                "--password-store=basic"};
        // Chromium refuses to run as root with its sandbox; WebKit keeps its own on.
        if (geteuid() == 0) argv.push_back("--no-sandbox");
        break;
    }
    s.server.reset();
    const auto start = Clock::now();
    vork::bench::ProcessTree tree(argv, environmentFor(home, *s.display));
    const auto loaded = s.server.waitForLoad(std::chrono::seconds(30));
    if (!tree.started() || !loaded) {
      state.SkipWithError("the page did not finish loading within 30 s");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(*loaded - start).count());
    std::this_thread::sleep_for(std::chrono::seconds(2));  // let the processes settle after the load
    pssMB += static_cast<double>(tree.pssKB()) / 1024.0;
    for (const auto& [name, kb] : tree.pssKBByName()) byName[name] += static_cast<double>(kb) / 1024.0;
    processes += static_cast<double>(tree.members().size());
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }
  state.counters["pss_MB"] = benchmark::Counter(pssMB, benchmark::Counter::kAvgIterations);
  state.counters["processes"] = benchmark::Counter(processes, benchmark::Counter::kAvgIterations);
  for (const auto& [name, mb] : byName)
    state.counters["pss_MB:" + name] = benchmark::Counter(mb, benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(BM_App_StartToFirstLoad, VORK, Program::vork)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_App_StartToFirstLoad, chromium_app, Program::chromium)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const char* asRoot = getenv("AS_ROOT");
  if (geteuid() == 0 && !(asRoot && std::string(asRoot) == "1")) {
    std::vector<char*> args{const_cast<char*>("setpriv"), const_cast<char*>("--reuid=65534"),
                            const_cast<char*>("--regid=65534"), const_cast<char*>("--clear-groups"),
                            const_cast<char*>("--")};
    args.insert(args.end(), argv, argv + argc);
    args.push_back(nullptr);
    execvp("setpriv", args.data());
    perror("vork_app_bench: cannot become nobody with setpriv (AS_ROOT=1 runs as root)");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
