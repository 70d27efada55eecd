#include "widget/desktop/BarLoop.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "calendar/MomentText.h"
#include "widget/ShiftData.h"

namespace {

using namespace std::chrono_literals;
using namespace vork::widget;
using vork::cal::Moment;

Moment at(const char* text) { return *vork::cal::parseMoment(text); }

// A world whose clock moves only when the loop sleeps, or when a test steps it. Each sleep takes
// the next scripted event; a timer moves the clock to the wake asked for.
struct SimulatedWorld : BarWorld {
  struct Event {
    BarWake wake;
    std::optional<Moment> clockTo;  // where the clock is after the event (a step), if not the wake
  };
  Moment clock;
  std::deque<Event> script;
  std::chrono::minutes reloadAfter = 30min;
  std::vector<std::string> lines;
  std::vector<Moment> wakesAsked;
  int updates = 0;

  Moment now() override { return clock; }
  std::optional<BarUpdate> update() override {
    ++updates;
    ShiftEntry e{clock, ShiftData::weekName(clock), ShiftData::solarDate(clock), "", ShiftData::shiftName(clock)};
    return BarUpdate{e, clock + reloadAfter};
  }
  bool write(const std::string& line) override {
    lines.push_back(line);
    return true;
  }
  BarWake sleepUntil(Moment wake) override {
    wakesAsked.push_back(wake);
    if (script.empty()) return BarWake::stop;
    const Event e = script.front();
    script.pop_front();
    clock = e.clockTo.value_or(e.wake == BarWake::timer ? wake : clock);
    return e.wake;
  }
};

TEST(BarLoop, NextMidnightIsShanghais) {
  const struct {
    const char* now;
    const char* midnight;
  } cases[] = {
      {"2026-12-16T23:59:58+08:00", "2026-12-16T16:00:00Z"},  // two seconds before
      {"2026-12-16T16:00:00Z", "2026-12-17T16:00:00Z"},       // at midnight: the next one
      {"2026-12-16T15:59:59.999Z", "2026-12-16T16:00:00Z"},   // the last millisecond of a day
      {"2026-12-16T12:00:00-08:00", "2026-12-17T16:00:00Z"},  // Los Angeles noon is Shanghai 04:00
      {"1988-04-16T12:00:00+08:00", "1988-04-16T16:00:00Z"},  // the eve of a daylight-saving day
      {"1988-09-10T12:00:00+09:00", "1988-09-10T15:00:00Z"},  // a day on daylight-saving time
  };
  for (const auto& c : cases)
    EXPECT_EQ(vork::cal::formatMomentUTC(nextShanghaiMidnight(at(c.now))), vork::cal::formatMomentUTC(at(c.midnight)))
        << c.now;
}

TEST(BarLoop, PrintsAtStartAndAgainExactlyAtMidnight) {
  SimulatedWorld w;
  w.clock = at("2026-12-16T23:59:58+08:00");
  w.script = {{BarWake::timer, {}}};
  runBar(w, BarFormat::plain);
  ASSERT_EQ(w.lines.size(), 2u);
  EXPECT_EQ(w.lines[0], "丙班 周三 12-16");
  EXPECT_EQ(w.lines[1], "乙班 周四 12-17");
  EXPECT_EQ(w.wakesAsked.front(), at("2026-12-17T00:00:00+08:00")) << "no earlier wake-up";
}

TEST(BarLoop, WakesAtTheProvidersReloadBeforeMidnight) {
  SimulatedWorld w;
  w.clock = at("2026-12-16T09:00:00+08:00");
  w.script = {{BarWake::timer, {}}, {BarWake::timer, {}}};
  runBar(w, BarFormat::plain);
  ASSERT_GE(w.wakesAsked.size(), 2u);
  EXPECT_EQ(w.wakesAsked[0], at("2026-12-16T09:30:00+08:00"));
  EXPECT_EQ(w.wakesAsked[1], at("2026-12-16T10:00:00+08:00"));
  EXPECT_EQ(w.updates, 3) << "the provider is asked again at every reload moment";
}

TEST(BarLoop, AClockStepIsNoticedAndTheNextMidnightWorkedOutAgain) {
  SimulatedWorld w;
  w.reloadAfter = 24h;  // only midnights count here
  w.clock = at("2026-12-16T23:00:00+08:00");
  // The clock is set back a day (a wrong NTP answer corrected), then a resume from a suspend
  // lands two days later.
  w.script = {{BarWake::clockChanged, at("2026-12-15T23:00:00+08:00")},
              {BarWake::clockChanged, at("2026-12-17T08:00:00+08:00")}};
  runBar(w, BarFormat::plain);
  ASSERT_EQ(w.lines.size(), 3u);
  EXPECT_EQ(w.lines[1], "甲班 周二 12-15");
  EXPECT_EQ(w.lines[2], "乙班 周四 12-17");
  ASSERT_EQ(w.wakesAsked.size(), 3u);
  EXPECT_EQ(w.wakesAsked[1], at("2026-12-16T00:00:00+08:00"));
  EXPECT_EQ(w.wakesAsked[2], at("2026-12-18T00:00:00+08:00"));
}

// Some machines set their clock many times a second: a set that leaves the Shanghai day where it
// was prints nothing, asks the provider nothing, and keeps the same wake.
TEST(BarLoop, AClockSetWithinTheDayChangesNothing) {
  SimulatedWorld w;
  w.reloadAfter = 24h;
  w.clock = at("2026-12-16T23:59:58+08:00");
  w.script = {{BarWake::clockChanged, at("2026-12-16T23:59:58.5+08:00")},
              {BarWake::clockChanged, at("2026-12-16T23:59:59+08:00")},
              {BarWake::timer, {}}};
  runBar(w, BarFormat::plain);
  ASSERT_EQ(w.lines.size(), 2u);
  EXPECT_EQ(w.lines[1], "乙班 周四 12-17");
  EXPECT_EQ(w.updates, 2);
  ASSERT_GE(w.wakesAsked.size(), 3u);
  EXPECT_EQ(w.wakesAsked[0], at("2026-12-17T00:00:00+08:00"));
  EXPECT_EQ(w.wakesAsked[1], w.wakesAsked[0]);
  EXPECT_EQ(w.wakesAsked[2], w.wakesAsked[0]);
}

TEST(BarLoop, ARefreshPrintsAtOnceAndAStopEnds) {
  SimulatedWorld w;
  w.clock = at("2026-12-16T09:00:00+08:00");
  w.script = {{BarWake::refresh, {}}, {BarWake::refresh, {}}, {BarWake::stop, {}}, {BarWake::timer, {}}};
  runBar(w, BarFormat::plain);
  EXPECT_EQ(w.lines.size(), 3u);
  EXPECT_EQ(w.script.size(), 1u) << "nothing after the stop";
}

TEST(BarLoop, EndsWhenTheReaderHasGone) {
  struct GoneWorld : SimulatedWorld {
    bool write(const std::string&) override { return false; }
  } w;
  w.clock = at("2026-12-16T09:00:00+08:00");
  w.script = {{BarWake::timer, {}}};
  runBar(w, BarFormat::plain);
  EXPECT_TRUE(w.wakesAsked.empty());
}

}  // namespace
