#include "widget/ShiftProvider.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "RefusedPort.h"
#include "ScratchHome.h"
#include "time/MomentText.h"

namespace {

using namespace std::chrono_literals;
using vork::cal::Moment;
using vork::timeline::Context;
using vork::timeline::Family;
using vork::timeline::Preview;
using vork::timeline::Timeline;

// The month cache goes to a home of this process's own, and no site answers: the lunar source is
// a port where connections are refused.
class NoSite : public ::testing::Environment {
 public:
  void SetUp() override {
    home_.emplace();
    home_->applyToThisProcess();
    nobody_.emplace();
  }
  void TearDown() override {
    nobody_.reset();
    home_.reset();
  }
  // Usable only between SetUp and TearDown, while the port exists to give its origin.
  ShiftData::LunarSource source() const {
    return {.baseURL = nobody_->origin(), .suiteName = "group.vork.mirtal.widget", .timeoutInterval = 10s};
  }

 private:
  std::optional<vork::testing::ScratchHome> home_;
  std::optional<vork::testing::RefusedPort> nobody_;
};
// Registered during static initialisation, before the tests run. GoogleTest owns the object and
// deletes it, so this pointer must not be deleted here.
auto* const kNoSite = static_cast<NoSite*>(::testing::AddGlobalTestEnvironment(new NoSite));

ShiftProvider providerAt(ShiftProvider::Clock clock) { return ShiftProvider(std::move(clock), kNoSite->source()); }

Moment at(const char* text) { return *vork::cal::parseMoment(text); }

// A clock that moves only between readings: each reading gives the next moment of the list.
struct SteppingClock {
  // Both are shared so that the closure, and any copy the provider keeps, uses the same list and
  // counter as the test, which reads the count afterwards.
  std::shared_ptr<std::vector<Moment>> readings = std::make_shared<std::vector<Moment>>();
  std::shared_ptr<std::size_t> count = std::make_shared<std::size_t>(0);

  ShiftProvider::Clock clock() const {
    // With three readings the calls give indexes 0, 1, 2 and then stay at 2, while the count goes
    // on rising and so exposes extra calls. The list must not be empty, or size() - 1 wraps round.
    return [r = readings, n = count] { return (*r)[std::min((*n)++, r->size() - 1)]; };
  }
};

Timeline<ShiftEntry> timelineOf(const ShiftProvider& p, const Context& c = Context::forFamily(Family::systemSmall)) {
  return vork::timeline::timelineOf(p, c);
}

TEST(ShiftProvider, SameLabelsForPlaceholderSnapshotAndTimeline) {
  const Moment moments[] = {
      at("2022-03-07T09:00:00+08:00"),  // the rotation's example day
      at("2022-03-06T15:59:59.999Z"),   // the last millisecond of a Shanghai day
      at("2022-03-06T16:00:00Z"),       // the first of the next
      at("2021-12-31T12:00:00+08:00"),  // before the base day
  };
  for (const Moment m : moments) {
    const ShiftProvider p = providerAt([m] { return m; });
    for (const Family f : vork::timeline::allFamilies)
      for (const Preview preview : {Preview::no, Preview::yes}) {
        const Context c = Context::forFamily(f, preview);
        const ShiftEntry placeholder = p.placeholder(c);
        EXPECT_EQ(vork::timeline::snapshotOf(p, c), placeholder) << vork::cal::formatMomentUTC(m);
        EXPECT_EQ(timelineOf(p, c).entries.at(0), placeholder) << vork::cal::formatMomentUTC(m);
        EXPECT_EQ(placeholder.date, m);
      }
  }
}

TEST(ShiftProvider, TimelineHoldsOneEntryDatedAtTheFirstReading) {
  const Moment start = at("2022-03-07T23:59:58+08:00");
  const struct {
    std::chrono::milliseconds labelsTook;
  } cases[] = {
      {0ms},       // labels from the cache
      {4'000ms},   // a slow lunar download
      {10'500ms},  // a download that ran into its timeout
  };
  for (const auto& c : cases) {
    // In the 10.5 s case the second reading is 00:00:08.5 on 8 March: the entry still says 3-07,
    // but the reload is due at 00:30:08.5. The third reading is there to show up if the provider
    // reads the clock once too often.
    SteppingClock clock;
    *clock.readings = {start, start + c.labelsTook, start + 1h};
    const auto t = timelineOf(providerAt(clock.clock()));
    ASSERT_EQ(t.entries.size(), 1u);
    EXPECT_EQ(t.entries[0].date, start);
    EXPECT_EQ(t.entries[0].solar, "3-07");  // the first reading's day, not the second's
    EXPECT_EQ(t.policy.after, start + c.labelsTook + 30min) << c.labelsTook.count();
    EXPECT_EQ(*clock.count, 2u) << "one reading for the entry, one after the labels";
  }
}

TEST(ShiftProvider, CompletionsRunOnceOnTheCallingThread) {
  const ShiftProvider p = providerAt([] { return at("2022-03-07T09:00:00+08:00"); });
  const Context c = Context::forFamily(Family::systemMedium);
  const auto caller = std::this_thread::get_id();
  int snapshots = 0;
  int timelines = 0;
  p.getSnapshot(c, [&](ShiftEntry) {
    ++snapshots;
    EXPECT_EQ(std::this_thread::get_id(), caller);
  });
  p.getTimeline(c, [&](Timeline<ShiftEntry>) {
    ++timelines;
    EXPECT_EQ(std::this_thread::get_id(), caller);
  });
  // Checked right after both calls return, so a completion put off until later would count as 0.
  EXPECT_EQ(snapshots, 1);
  EXPECT_EQ(timelines, 1);
}

TEST(ShiftProvider, WithoutASiteTheLunarLabelIsEmptyAndTheRestFilled) {
  const ShiftProvider p = providerAt([] { return at("2022-03-07T09:00:00+08:00"); });
  const ShiftEntry e = timelineOf(p).entries.at(0);
  EXPECT_EQ(e.week, "周一");
  EXPECT_EQ(e.solar, "3-07");
  EXPECT_EQ(e.lunar, "");
  EXPECT_EQ(e.shift, "乙班");
}

// The provider's clock, as it is, standing at a moment (--at), or moved on (a surface's --at, its
// answer child), is what its now() and its entries read.
TEST(ShiftProvider, NowAndTheEntriesReadItsClockStandingOrMovedOn) {
  const Moment start = at("2022-03-07T23:59:00+08:00");
  const Moment given = at("2030-01-01T12:00:00+08:00");
  const struct {
    const char* what;
    std::function<ShiftProvider(const ShiftProvider&)> clocked;
    Moment first;   // now() on the first reading of the clock
    Moment second;  // and on the second, a minute on
  } cases[] = {
      {"as it is", [](const ShiftProvider& p) { return p; }, start, start + 1min},
      {"standing", [&](const ShiftProvider& p) { return p.standingAt(given); }, given, given},
      {"moved on", [](const ShiftProvider& p) { return p.offsetBy(36h); }, start + 36h, start + 36h + 1min},
  };
  for (const auto& c : cases) {
    SteppingClock clock;
    *clock.readings = {start, start + 1min, start + 2min};
    const ShiftProvider p = c.clocked(providerAt(clock.clock()));
    EXPECT_EQ(p.now(), c.first) << c.what;
    EXPECT_EQ(timelineOf(p).entries.at(0).date, c.second) << c.what;
  }
}

TEST(ShiftProvider, SystemClockIsNow) {
  // Floored because a Moment holds whole milliseconds: 5.7 ms kept in full would be later than a
  // reading cut to 5 ms.
  const auto before = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
  const Moment now = ShiftProvider::systemNow();
  EXPECT_GE(now, before);
}

}  // namespace
