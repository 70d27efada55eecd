// A press on a card: a drag once the pointer goes past the threshold with the button held, a click
// otherwise.
#include "host/cards/DragGesture.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using vork::host::CardDrag;
using vork::host::CardPosition;
using vork::host::DragGesture;
using vork::host::KeptPlace;

struct Step {
  enum Kind { press, motion, release } kind;
  CardPosition at;
};

TEST(DragGesture, OnlyAMotionPastTheThresholdWithTheButtonHeldIsADrag) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::optional<CardPosition> dragFrom;  // what the last step reports
  } cases[] = {
      {"a click", {{Step::press, {10, 10}}, {Step::release, {10, 10}}, {Step::motion, {40, 40}}}, std::nullopt},
      {"a press that stays within", {{Step::press, {10, 10}}, {Step::motion, {18, 2}}}, std::nullopt},
      {"past it across", {{Step::press, {10, 10}}, {Step::motion, {19, 10}}}, CardPosition{10, 10}},
      {"past it upwards", {{Step::press, {10, 10}}, {Step::motion, {10, 1}}}, CardPosition{10, 10}},
      {"a motion without a press", {{Step::motion, {90, 90}}}, std::nullopt},
      {"once only", {{Step::press, {10, 10}}, {Step::motion, {30, 30}}, {Step::motion, {50, 50}}}, std::nullopt},
      {"from the later press",
       {{Step::press, {10, 10}}, {Step::release, {10, 10}}, {Step::press, {14, 14}}, {Step::motion, {23, 14}}},
       CardPosition{14, 14}},
  };
  for (const auto& c : cases) {
    // A new gesture for each case, so that no press carries over from the case before.
    DragGesture gesture;
    std::optional<CardPosition> last;
    for (const Step& s : c.steps) {
      // Press and release report nothing, so what an earlier motion reported must not outlive
      // them. In "once only" the motion to (30, 30) is the drag, and the one to (50, 50) has to
      // leave this empty again.
      last.reset();
      switch (s.kind) {
        case Step::press:
          gesture.press(s.at);
          break;
        case Step::motion:
          last = gesture.motion(s.at, vork::host::kDragThreshold);
          break;
        case Step::release:
          gesture.release();
          break;
      }
    }
    EXPECT_EQ(last, c.dragFrom) << c.name;
  }
}

// A card that follows the pointer itself keeps the pointer where it was pressed on the card.
TEST(CardDrag, TheCardGoesAsFarAsThePointerWentAndNeverOffTheTopOrLeft) {
  const CardDrag drag{.pointerFrom = {100, 80}, .cardFrom = {60, 50}};
  const struct {
    const char* name;
    CardPosition pointer;
    CardPosition card;
  } cases[] = {
      {"where it began", {100, 80}, {60, 50}}, {"right and down", {200, 180}, {160, 150}},
      {"left and up", {90, 75}, {50, 45}},     {"past the left edge", {10, 80}, {0, 50}},
      {"past the top", {100, 5}, {60, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(drag.cardAt(c.pointer), c.card) << c.name;
}

// The places a window manager's leftover move gives the card after its release, and whether the card
// asks for its own place again after each.
TEST(KeptPlace, TakesBackTheLeftoverMoveButNotAPlaceTheManagerInsistsOn) {
  const CardPosition kept{140, 150};
  const struct {
    const char* name;
    std::vector<CardPosition> places;
    std::vector<bool> takenBack;
  } cases[] = {
      {"already there", {{140, 150}}, {false}},
      {"a motion, then its end in the same place", {{440, 350}, {440, 350}, {140, 150}}, {true, true, false}},
      {"motions one after another", {{300, 250}, {440, 350}, {460, 370}}, {true, true, true}},
      {"kept clear of a panel whatever it is asked",
       {{140, 160}, {140, 160}, {140, 160}, {140, 160}},
       {true, true, false, false}},
      {"moved off again after it got back", {{440, 350}, {140, 150}, {440, 350}}, {true, false, true}},
  };
  for (const auto& c : cases) {
    KeptPlace place(kept);
    std::vector<bool> takenBack;
    for (const CardPosition p : c.places) takenBack.push_back(place.takesBack(p));
    EXPECT_EQ(takenBack, c.takenBack) << c.name;
    EXPECT_EQ(place.at(), kept) << c.name;
  }
}

}  // namespace
