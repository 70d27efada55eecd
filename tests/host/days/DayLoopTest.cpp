#include "host/days/DayLoop.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "host/days/DayTexts.h"
#include "time/MomentText.h"
#include "widget/ShanghaiDay.h"
#include "widget/ShiftData.h"

namespace {

using namespace std::chrono_literals;
using namespace vork::host;
using vork::cal::Moment;

Moment at(const char* text) { return *vork::cal::parseMoment(text); }

enum class Answer {
  labels,          // the site's labels, and no download (the month was at hand)
  failure,         // none: the child failed
  downloadFailed,  // the labels at hand, and a download that failed
};

const vork::Error kChildFailed = vork::Error::failure("the answer child gave no answer", "no answer within 20 s");
const vork::Error kDownloadFailed =
    vork::Error::failure("cannot download http://127.0.0.1:9/assets/v2/data/lunar/2026-12.json", "HTTP 404");

// One scripted event. `took` passes on both clocks before it (a timer waits until its wake
// instead); `clockTo` then sets the wall clock. An answer is made for the moment it was asked at.
struct Event {
  DayWake wake;
  std::optional<Moment> clockTo = {};
  std::chrono::milliseconds took = 0ms;
  Answer answer = Answer::labels;
};

// A world whose clocks move only when the loop sleeps. Each sleep takes the next scripted event;
// a clock set that comes while the loop is deaf goes unheard, and the sleep ends when its
// deafness does, as a real one would. The site's labels are `site`.
struct SimulatedWorld : DayWorld {
  Moment clock;
  SteadyTime steady{};
  std::deque<Event> script;
  LunarLabels site;
  std::chrono::minutes reloadAfter = 30min;
  std::vector<Moment> wakesAsked;
  std::vector<Moment> asks;       // the clock at each ask
  std::vector<bool> deafSleeps;   // whether each sleep was deaf to clock sets
  std::optional<Moment> pending;  // the moment of the answer being made

  explicit SimulatedWorld(const char* start, std::deque<Event> events = {}, LunarLabels labels = {})
      : clock(at(start)), script(std::move(events)), site(std::move(labels)) {}

  Moment now() override { return clock; }
  SteadyTime steadyNow() override { return steady; }
  void ask() override {
    EXPECT_FALSE(pending) << "one answer at a time";
    asks.push_back(clock);
    pending = clock;
  }
  vork::Result<DayEvent> sleepUntil(Moment wake, SteadyTime deafUntil) override {
    wakesAsked.push_back(wake);
    deafSleeps.push_back(steady < deafUntil);
    for (;;) {
      const bool deaf = steady < deafUntil;
      if (deaf && (script.empty() || steady + script.front().took >= deafUntil)) {
        const auto left = deafUntil - steady;
        if (!script.empty()) script.front().took -= std::chrono::duration_cast<std::chrono::milliseconds>(left);
        pass(left);
        return DayEvent{DayWake::clockChanged};
      }
      if (script.empty()) return DayEvent{DayWake::stop};
      const Event e = script.front();
      script.pop_front();
      pass(e.took);
      if (e.clockTo) clock = *e.clockTo;
      switch (e.wake) {
        case DayWake::timer:
          if (clock < wake) pass(wake - clock);
          return DayEvent{DayWake::timer};
        case DayWake::clockChanged:
          if (!deaf) return DayEvent{DayWake::clockChanged};
          if (clock >= wake) return DayEvent{DayWake::timer};  // the absolute expiry still fires
          continue;
        case DayWake::answered:
          return DayEvent{DayWake::answered, answerFor(e.answer)};
        default:
          return DayEvent{e.wake};
      }
    }
  }

  void pass(SteadyTime::duration d) {
    steady += d;
    clock += std::chrono::duration_cast<std::chrono::milliseconds>(d);
  }
  vork::Result<DayAnswer> answerFor(Answer kind) {
    EXPECT_TRUE(pending) << "an answer nobody asked for";
    const Moment asked = pending.value_or(clock);
    pending.reset();
    if (kind == Answer::failure) return vork::fail(kChildFailed);
    const std::string day = ShiftData::isoKey(asked);
    DayAnswer a{ShiftEntry{asked, ShiftData::weekName(asked), ShiftData::solarDate(asked),
                           site.contains(day) ? site.at(day) : "", ShiftData::shiftName(asked)},
                clock + reloadAfter,
                {}};
    for (const auto& [key, label] : site)
      if (key.starts_with(ShiftData::monthKey(asked))) a.month.emplace(key, label);
    if (kind == Answer::downloadFailed) a.download = vork::fail(kDownloadFailed);
    return a;
  }
};

// What the loop showed, as the bar's plain line would (a line that changes nothing is not shown
// again), when, and the failures it was told of.
struct RecordingView : DayView {
  explicit RecordingView(const SimulatedWorld& w) : world(w) {}
  const SimulatedWorld& world;
  bool gone = false;  // nobody is there to see it
  std::vector<std::string> lines;
  std::vector<Moment> writtenAt;  // the clock at each line
  std::vector<std::string> failures;

  bool show(const ShiftEntry& today, ShowWhen when) override {
    if (gone) return false;
    std::string line = daySummary(today);
    if (when == ShowWhen::whenChanged && !lines.empty() && line == lines.back()) return true;
    lines.push_back(std::move(line));
    writtenAt.push_back(world.clock);
    return true;
  }
  void failed(const vork::Error& reason) override { failures.push_back(reason.message()); }
};

// runDays in the world, with a view that records; the loop must end well.
RecordingView run(SimulatedWorld& w) {
  RecordingView view(w);
  const auto ran = runDays(w, view);
  EXPECT_TRUE(ran) << ran.error().message();
  return view;
}

const LunarLabels kSite{
    {"2026-12-16", "冬月初八"}, {"2026-12-17", "冬月初九"}, {"2026-12-31", "冬月廿三"}, {"2027-01-01", "冬月廿四"}};

TEST(DayLoop, NextMidnightIsShanghais) {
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
    EXPECT_EQ(vork::cal::formatMomentUTC(vork::widget::nextShanghaiMidnight(at(c.now))),
              vork::cal::formatMomentUTC(at(c.midnight)))
        << c.now;
}

// The crew changes exactly at midnight, whatever the site does; the lunar label is there at once
// when the month's labels are known, and comes with the answer otherwise.
TEST(DayLoop, AtMidnightTheCrewChangesWhateverTheSiteDoes) {
  const struct {
    const char* name;
    const char* start;
    std::deque<Event> script;
    std::vector<std::string> lines;
  } cases[] = {
      {"the site never answers",
       "2026-12-16T23:59:58+08:00",
       {{DayWake::timer}},
       {"丙班 周三 12-16", "乙班 周四 12-17"}},
      {"the month's labels are known",
       "2026-12-16T23:59:58+08:00",
       {{DayWake::answered}, {DayWake::timer}, {DayWake::answered}},
       {"丙班 周三 12-16", "丙班 周三 12-16 冬月初八", "乙班 周四 12-17 冬月初九"}},
      {"a new month",
       "2026-12-31T23:59:58+08:00",
       {{DayWake::answered}, {DayWake::timer}, {DayWake::answered}},
       {"丙班 周四 12-31", "丙班 周四 12-31 冬月廿三", "乙班 周五 1-01", "乙班 周五 1-01 冬月廿四"}},
      {"the answer asked for before midnight comes after it",
       "2026-12-16T23:59:58+08:00",
       {{DayWake::timer}, {DayWake::answered, {}, 3s}, {DayWake::answered}},
       {"丙班 周三 12-16", "乙班 周四 12-17", "乙班 周四 12-17 冬月初九"}},
  };
  for (const auto& c : cases) {
    SimulatedWorld w(c.start, c.script, kSite);
    const RecordingView v = run(w);
    EXPECT_EQ(v.lines, c.lines) << c.name;
    EXPECT_EQ(w.wakesAsked.front(), vork::widget::nextShanghaiMidnight(at(c.start)))
        << c.name << ": no earlier wake-up";
  }
}

TEST(DayLoop, AnAnswerOfADayGoneByIsAskedForAgain) {
  SimulatedWorld w("2026-12-16T23:59:58+08:00", {{DayWake::timer}, {DayWake::answered, {}, 3s}, {DayWake::answered}},
                   kSite);
  const RecordingView v = run(w);
  ASSERT_EQ(w.asks.size(), 2u);
  EXPECT_EQ(w.asks[1], at("2026-12-17T00:00:03+08:00"));
}

TEST(DayLoop, AsksAgainAtTheProvidersReloadMoments) {
  SimulatedWorld w(
      "2026-12-16T09:00:00+08:00",
      {{DayWake::answered}, {DayWake::timer}, {DayWake::answered, {}, 0ms, Answer::failure}, {DayWake::timer}});
  const RecordingView v = run(w);
  EXPECT_EQ(w.asks, (std::vector<Moment>{at("2026-12-16T09:00:00+08:00"), at("2026-12-16T09:30:00+08:00"),
                                         at("2026-12-16T10:00:00+08:00")}))
      << "a failed answer is asked for again a reload interval later";
  EXPECT_EQ(v.lines.size(), 1u) << "answers that change nothing print nothing";
}

TEST(DayLoop, AClockStepIsNoticedAndTheNextMidnightWorkedOutAgain) {
  // The clock is set back a day (a wrong NTP answer corrected), then a resume from a suspend
  // lands two days later.
  SimulatedWorld w("2026-12-16T23:00:00+08:00", {{DayWake::clockChanged, at("2026-12-15T23:00:00+08:00"), 10s},
                                                 {DayWake::clockChanged, at("2026-12-17T08:00:00+08:00"), 10s}});
  const RecordingView v = run(w);
  EXPECT_EQ(v.lines, (std::vector<std::string>{"丙班 周三 12-16", "甲班 周二 12-15", "乙班 周四 12-17"}));
  ASSERT_EQ(w.wakesAsked.size(), 3u);
  EXPECT_EQ(w.wakesAsked[1], at("2026-12-16T00:00:00+08:00"));
  EXPECT_EQ(w.wakesAsked[2], at("2026-12-18T00:00:00+08:00"));
}

// A machine that boots with its clock 8 hours ahead (a dual boot's local-time clock), set right
// by NTP while the first answer is still being made: that answer is of a day that never was.
TEST(DayLoop, AClockStepWhileTheAnswerIsMadeIsNoticed) {
  SimulatedWorld w(
      "2026-12-17T07:00:00+08:00",
      {{DayWake::clockChanged, at("2026-12-16T23:00:05+08:00"), 5s}, {DayWake::answered}, {DayWake::answered}}, kSite);
  const RecordingView v = run(w);
  EXPECT_EQ(v.lines, (std::vector<std::string>{"乙班 周四 12-17", "丙班 周三 12-16", "丙班 周三 12-16 冬月初八"}));
  EXPECT_EQ(w.asks.size(), 2u) << "the stale answer is asked for again";
}

// Some machines set their clock many times a second: a set that leaves the Shanghai day where it
// was prints nothing, asks the provider nothing, and keeps the same wake; a second set within a
// second makes the loop deaf to sets for a minute.
TEST(DayLoop, AClockSetWithinTheDayChangesNothing) {
  SimulatedWorld w("2026-12-16T23:59:58+08:00", {{DayWake::answered},
                                                 {DayWake::clockChanged, at("2026-12-16T23:59:58.5+08:00"), 500ms},
                                                 {DayWake::clockChanged, at("2026-12-16T23:59:59+08:00"), 500ms},
                                                 {DayWake::clockChanged, at("2026-12-16T23:59:59.5+08:00"), 500ms},
                                                 {DayWake::timer}});
  const RecordingView v = run(w);
  EXPECT_EQ(v.lines, (std::vector<std::string>{"丙班 周三 12-16", "乙班 周四 12-17"}));
  EXPECT_EQ(w.asks.size(), 2u);
  ASSERT_GE(w.wakesAsked.size(), 4u);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(w.wakesAsked[i], w.wakesAsked[0]);
  EXPECT_EQ(w.deafSleeps[2], false);
  EXPECT_EQ(w.deafSleeps[3], true) << "deaf after two sets half a second apart";
}

// The storm rule measures on the steady clock. NTP stepping the clock back twice, ten seconds
// apart, is no storm, and the next step back (here across midnight) is heard at once.
TEST(DayLoop, StepsBackAreNoStorm) {
  SimulatedWorld w("2026-12-17T00:01:00+08:00", {{DayWake::clockChanged, at("2026-12-17T00:00:50+08:00"), 10s},
                                                 {DayWake::clockChanged, at("2026-12-17T00:00:40+08:00"), 10s},
                                                 {DayWake::clockChanged, at("2026-12-16T23:59:50+08:00"), 10s}});
  const RecordingView v = run(w);
  EXPECT_EQ(v.lines, (std::vector<std::string>{"乙班 周四 12-17", "丙班 周三 12-16"}));
  ASSERT_EQ(v.writtenAt.size(), 2u);
  EXPECT_EQ(v.writtenAt[1], at("2026-12-16T23:59:50+08:00")) << "at once";
  for (const bool deaf : w.deafSleeps) EXPECT_FALSE(deaf);
}

// A step back across midnight that comes while the loop is deaf is seen when the deafness ends.
TEST(DayLoop, AStepUnheardInAStormIsSeenWhenItEnds) {
  SimulatedWorld w("2026-12-17T00:00:10+08:00", {{DayWake::clockChanged, at("2026-12-17T00:00:10.1+08:00"), 100ms},
                                                 {DayWake::clockChanged, at("2026-12-17T00:00:10.2+08:00"), 100ms},
                                                 {DayWake::clockChanged, at("2026-12-16T23:00:00+08:00"), 1s}});
  const RecordingView v = run(w);
  EXPECT_EQ(v.lines, (std::vector<std::string>{"乙班 周四 12-17", "丙班 周三 12-16"}));
  ASSERT_EQ(v.writtenAt.size(), 2u);
  EXPECT_EQ(v.writtenAt[1], at("2026-12-16T23:00:59+08:00")) << "seen when the minute after the storm ends";
}

TEST(DayLoop, ARefreshPrintsAtOnceAndAStopEnds) {
  SimulatedWorld w("2026-12-16T09:00:00+08:00",
                   {{DayWake::refresh}, {DayWake::answered}, {DayWake::refresh}, {DayWake::stop}, {DayWake::timer}},
                   kSite);
  const RecordingView v = run(w);
  EXPECT_EQ(v.lines, (std::vector<std::string>{"丙班 周三 12-16", "丙班 周三 12-16", "丙班 周三 12-16 冬月初八",
                                               "丙班 周三 12-16 冬月初八"}));
  EXPECT_EQ(w.asks.size(), 2u) << "a refresh while an answer is pending asks nothing more";
  EXPECT_EQ(w.script.size(), 1u) << "nothing after the stop";
}

TEST(DayLoop, EndsWhenTheReaderHasGone) {
  SimulatedWorld w("2026-12-16T09:00:00+08:00", {{DayWake::timer}});
  RecordingView view(w);
  view.gone = true;
  EXPECT_TRUE(runDays(w, view));
  EXPECT_TRUE(w.wakesAsked.empty());
}

// The view hears why an answer brought no label, the child's failure or its download's, and the
// loop goes on as it would without the label: the next reload asks again.
TEST(DayLoop, TheViewHearsWhyAnAnswerFailed) {
  SimulatedWorld w("2026-12-16T09:00:00+08:00",
                   {{DayWake::answered, {}, 0ms, Answer::failure},
                    {DayWake::timer},
                    {DayWake::answered, {}, 0ms, Answer::downloadFailed},
                    {DayWake::timer},
                    {DayWake::answered}},
                   kSite);
  const RecordingView v = run(w);
  EXPECT_EQ(v.failures, (std::vector<std::string>{kChildFailed.message(), kDownloadFailed.message()}));
  EXPECT_EQ(v.lines, (std::vector<std::string>{"丙班 周三 12-16", "丙班 周三 12-16 冬月初八"}))
      << "an answer whose download failed still brings the labels it had at hand";
  EXPECT_EQ(w.asks, (std::vector<Moment>{at("2026-12-16T09:00:00+08:00"), at("2026-12-16T09:30:00+08:00"),
                                         at("2026-12-16T10:00:00+08:00")}));
}

// A world that can no longer wait ends the loop with its reason.
TEST(DayLoop, AWorldThatCannotWaitEndsTheLoopWithItsReason) {
  struct BrokenWorld : SimulatedWorld {
    using SimulatedWorld::SimulatedWorld;
    vork::Result<DayEvent> sleepUntil(Moment, SteadyTime) override {
      return vork::fail(vork::Error::system("cannot wait for the day's events", EBADF));
    }
  };
  BrokenWorld w("2026-12-16T09:00:00+08:00");
  RecordingView view(w);
  const auto ran = runDays(w, view);
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().message(), "cannot wait for the day's events: Bad file descriptor");
  EXPECT_EQ(view.lines.size(), 1u);
  BrokenWorld once_w("2026-12-16T09:00:00+08:00");
  const auto once = dayOnceAnswered(once_w, view);
  ASSERT_FALSE(once);
  EXPECT_EQ(once.error().message(), "cannot wait for the day's events: Bad file descriptor");
}

// `--once` waits for the answer, whatever else comes, and gives the day with what it brought; the
// world's time limit makes the answer come. The view hears of a failure and is shown nothing.
TEST(DayLoop, OnceWaitsForTheAnswerOnly) {
  const struct {
    const char* name;
    std::deque<Event> script;
    std::optional<std::string> day;  // nothing: no day
    std::vector<std::string> failures;
  } cases[] = {
      {"an answer", {{DayWake::refresh}, {DayWake::answered}}, "丙班 周三 12-16 冬月初八", {}},
      {"none in time", {{DayWake::answered, {}, 20s, Answer::failure}}, "丙班 周三 12-16", {kChildFailed.message()}},
      {"a failed download",
       {{DayWake::answered, {}, 0ms, Answer::downloadFailed}},
       "丙班 周三 12-16 冬月初八",
       {kDownloadFailed.message()}},
      {"a stop first", {{DayWake::stop}, {DayWake::answered}}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SimulatedWorld w("2026-12-16T09:00:00+08:00", c.script, kSite);
    RecordingView view(w);
    const auto today = dayOnceAnswered(w, view);
    ASSERT_TRUE(today) << c.name << ": " << today.error().message();
    EXPECT_EQ(today->transform(daySummary), c.day) << c.name;
    EXPECT_TRUE(view.lines.empty()) << c.name;
    EXPECT_EQ(view.failures, c.failures) << c.name;
    EXPECT_EQ(w.asks.size(), 1u) << c.name;
  }
}

}  // namespace
