/*
 * Times the ShiftData label functions, one by one and all five together, and the text of a
 * 200-year schedule. The label benchmarks build their moments before the timed loop and then cycle
 * through them, so the loop holds little besides the calls being measured.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "host/cli/EntryText.h"
#include "time/MomentText.h"
#include "widget/ShiftData.h"

namespace {

using ShiftData::Moment;

// A spread of moments, so that no branch predictor learns a single date.
std::vector<Moment> moments() {
  std::vector<Moment> out;
  const auto start = *vork::cal::parseMoment("2022-03-06T16:00:00Z");
  // 37 hours is a day and 13 hours, so date and time of day both change at each step: the second
  // moment is 2022-03-08T05:00Z. The 1024 steps span about 4.3 years.
  for (int i = 0; i < 1024; ++i) out.push_back(start + std::chrono::hours{37} * i);
  return out;
}

template <std::string (*Label)(Moment)>
void BM_ShiftData_Label(benchmark::State& state) {
  const auto ms = moments();
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index without a division (1024 becomes 0); it relies on moments()
    // returning exactly 1024 entries, a power of two.
    auto text = Label(ms[i++ & 1023]);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK_TEMPLATE(BM_ShiftData_Label, ShiftData::shiftName)->Name("BM_ShiftData_shiftName");
BENCHMARK_TEMPLATE(BM_ShiftData_Label, ShiftData::weekName)->Name("BM_ShiftData_weekName");
BENCHMARK_TEMPLATE(BM_ShiftData_Label, ShiftData::solarDate)->Name("BM_ShiftData_solarDate");
BENCHMARK_TEMPLATE(BM_ShiftData_Label, ShiftData::isoKey)->Name("BM_ShiftData_isoKey");
BENCHMARK_TEMPLATE(BM_ShiftData_Label, ShiftData::monthKey)->Name("BM_ShiftData_monthKey");

// Everything the widget and the lunar lookup compute for one moment.
void BM_ShiftData_AllDayLabelsOfOneMoment(benchmark::State& state) {
  const auto ms = moments();
  std::size_t i = 0;
  for (auto _ : state) {
    const Moment m = ms[i++ & 1023];
    auto week = ShiftData::weekName(m);
    auto solar = ShiftData::solarDate(m);
    auto shift = ShiftData::shiftName(m);
    auto iso = ShiftData::isoKey(m);
    auto month = ShiftData::monthKey(m);
    benchmark::DoNotOptimize(week);
    benchmark::DoNotOptimize(solar);
    benchmark::DoNotOptimize(shift);
    benchmark::DoNotOptimize(iso);
    benchmark::DoNotOptimize(month);
  }
}
BENCHMARK(BM_ShiftData_AllDayLabelsOfOneMoment);

// The whole text of `VORKWidget schedule 1901-01-01 2100-12-31`, without the writing.
void BM_Schedule_TwoHundredYears(benchmark::State& state) {
  std::string out;
  for (auto _ : state) {
    // Without this the text would pile up across iterations, and the byte count below would cover
    // them all.
    out.clear();
    vork::host::text::appendSchedule(out, {1901, 1, 1}, {2100, 12, 31}, vork::host::text::Format::tabs);
    benchmark::DoNotOptimize(out.data());
  }
  // Both end dates included: 200 × 365 days plus 49 leap days, as 2000 is a leap year and 2100 is
  // not.
  state.counters["days"] = 73'049;
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_Schedule_TwoHundredYears)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
