// The card's cost: drawing in a warm process, and a whole `VORKWidget render` process with its
// wall time and peak resident set (the widget's memory budget is 25 MB).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Spawn.h"
#include "cardview/PngFile.h"
#include "cardview/Renderer.h"
#include "time/MomentText.h"
#include "timeline/Family.h"
#include "widget/ShiftWidgetView.h"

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

// A whole process: start, labels (the lunar lookup finds no site), draw, encode, write.
// args: family index, scale
void BM_Card_RenderProcess(benchmark::State& state) {
  const Family family = vork::timeline::allFamilies[static_cast<std::size_t>(state.range(0))];
  const std::string scale = std::to_string(state.range(1));
  const auto dir = std::filesystem::temp_directory_path() / ("vork-bench-render-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string out = (dir / "card.png").string();
  const std::string dataHome = "XDG_DATA_HOME=" + (dir / "data").string();

  const std::vector<std::string> argv{
      VORK_WIDGET_BIN, "render", "--family", std::string(vork::timeline::familyShortName(family)),
      "--scale",       scale,    "--at",     "2022-03-07T09:00:00+08:00",
      "--output",      out};

  for (auto _ : state) {
    auto child = vork::spawnChild(argv, {.setEnv = {dataHome}});
    if (!child) {
      state.SkipWithError(child.error().message().c_str());
      break;
    }
    const int status = child->wait();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("VORKWidget render failed");
      break;
    }
  }
  // The largest peak of any child this process has waited for: every render here is one.
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.SetLabel(std::string(vork::timeline::familyShortName(family)) + " @" + scale + "x");
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Card_RenderProcess)->ArgsProduct({{0, 1}, {1, 2, 3}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
