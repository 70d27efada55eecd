/*
 * Tests the widget timeline layer with fakes in place of a real provider, widget and host. The
 * fake provider answers each request with the family's name and a date peculiar to the method
 * called, so a result shows both which context arrived and which method produced it. The fake
 * widget builds a configuration around that provider, and the last test passes it through the
 * program entry point to a lambda that plays the host.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "timeline/Context.h"
#include "timeline/Family.h"
#include "timeline/StaticConfiguration.h"
#include "timeline/Timeline.h"
#include "timeline/WidgetMain.h"

namespace {

using vork::Size;
using namespace vork::timeline;
using vork::cal::momentFromUnixMillis;

TEST(Family, SizesAndNames) {
  const struct {
    Family family;
    Size size;
    const char* name;
    const char* shortName;
  } cases[] = {
      {Family::systemSmall, {170, 170}, "systemSmall", "small"},     // a square tile
      {Family::systemMedium, {364, 170}, "systemMedium", "medium"},  // two tiles wide
  };
  for (const auto& c : cases) {
    EXPECT_EQ(displaySize(c.family), c.size) << c.name;
    EXPECT_EQ(familyName(c.family), c.name);
    EXPECT_EQ(familyShortName(c.family), c.shortName);
    // The short name must also lead back to the family it came from, so the two mappings are
    // checked as a pair.
    EXPECT_EQ(familyArg(c.shortName).value(), c.family);
  }
}

TEST(Family, UnknownShortNamesAreUsageErrorsNamingThem) {
  for (const char* name : {"", "large", "Small", "systemSmall", "small "}) {
    const auto family = familyArg(name);
    ASSERT_FALSE(family) << name;
    EXPECT_EQ(family.error().kind, vork::ErrorKind::usage) << name;
    // The surrounding quotes are part of the search, so the trailing space in "small " has to
    // survive into the message.
    EXPECT_NE(family.error().message().find("'" + std::string(name) + "'"), std::string::npos) << name;
  }
}

TEST(Context, CarriesTheFamilysSize) {
  const Context c = Context::forFamily(Family::systemMedium, Preview::yes);
  EXPECT_EQ(c.family, Family::systemMedium);
  EXPECT_EQ(c.isPreview, Preview::yes);
  EXPECT_EQ(c.displaySize, (Size{364, 170}));
}

struct FakeEntry {
  vork::cal::Moment date;
  std::string label;
};

// Answers with the family's name, so the tests see which context arrived.
struct FakeProvider {
  using Entry = FakeEntry;
  // Dates tell the methods apart: 1 ms for the placeholder, 2 for the snapshot, 3 for the
  // timeline's entry.
  FakeEntry placeholder(const Context& c) const { return {momentFromUnixMillis(1), std::string(familyName(c.family))}; }
  void getSnapshot(const Context& c, const std::function<void(FakeEntry)>& done) const {
    done({momentFromUnixMillis(2), std::string(familyName(c.family))});
  }
  // Calls the completion before returning, as getSnapshot does, so the blocking forms are tested
  // with an answer that is there at once.
  void getTimeline(const Context& c, const std::function<void(Timeline<FakeEntry>)>& done) const {
    done({{{momentFromUnixMillis(3), std::string(familyName(c.family))}},
          ReloadPolicy::afterMoment(momentFromUnixMillis(1000))});
  }
};
// Breaks the build, not a test run, if the fake no longer meets the provider concept.
static_assert(TimelineProvider<FakeProvider>);

TEST(Timeline, BlockingFormsReturnWhatTheCompletionGot) {
  const FakeProvider p;
  const FakeEntry snap = snapshotOf(p, Context::forFamily(Family::systemMedium));
  EXPECT_EQ(snap.date, momentFromUnixMillis(2));
  EXPECT_EQ(snap.label, "systemMedium");
  const auto t = timelineOf(p, Context::forFamily(Family::systemSmall));
  ASSERT_EQ(t.entries.size(), 1u);
  EXPECT_EQ(t.entries[0].label, "systemSmall");
  EXPECT_EQ(t.policy, ReloadPolicy::afterMoment(momentFromUnixMillis(1000)));
}

struct FakeWidget {
  StaticConfiguration<FakeProvider, std::string> body() const {
    // Each modifier is called on the result of the one before, so it must hand on everything set
    // so far; the test below reads all the fields after the whole chain.
    return StaticConfiguration<FakeProvider, std::string>{
        .kind = "Fake", .provider = {}, .content = [](const FakeEntry& e) { return "view of " + e.label; }}
        .configurationDisplayName("name")
        .withDescription("text")
        .supportedFamilies({Family::systemMedium});
  }
};

TEST(StaticConfiguration, ModifiersSetOneFieldEach) {
  const auto c = FakeWidget{}.body();
  EXPECT_EQ(c.kind, "Fake");
  EXPECT_EQ(c.displayName, "name");
  EXPECT_EQ(c.description, "text");
  EXPECT_EQ(c.families, std::vector<Family>{Family::systemMedium});
  EXPECT_EQ(c.content({momentFromUnixMillis(0), "x"}), "view of x");
}

TEST(WidgetMain, HandsTheConfigurationAndArgumentsToTheHost) {
  char program[] = "widget";
  char arg[] = "info";
  // Shaped like main's own arguments: writable strings and a closing null pointer, which the count
  // of 2 leaves out.
  char* argv[] = {program, arg, nullptr};
  std::string seen;
  const int status = widgetMain<FakeWidget>(
      [&](const StaticConfiguration<FakeProvider, std::string>& c, int argc, char** args) {
        // With argc 2 this reads args[1], "info", so both the count and the array must arrive
        // intact.
        seen = c.kind + " " + args[argc - 1];
        // An unusual status, so that a plain 0 or 1 from widgetMain cannot pass for the host's
        // answer.
        return 7;
      },
      2, argv);
  EXPECT_EQ(status, 7);
  EXPECT_EQ(seen, "Fake info");
}

}  // namespace
