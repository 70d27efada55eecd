// The desktop card's remembered place: a state file of the user's own, which nobody else reads.
#include "host/cards/CardPosition.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace vork::host;

TEST(CardPosition, TheStateFileIsTheOwnersAlone) {
  const vork::testing::TempDir dir;
  const fs::path file = dir.path() / "state" / "VORKWidget" / "card-position";
  const mode_t old = ::umask(022);  // what most sessions have: new files readable by all
  const auto saved = saveCardPosition(file, {120, 80});
  ::umask(old);
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(loadCardPosition(file), (CardPosition{120, 80}));
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// What --position takes and the state file keeps: "X,Y" within X11's coordinates, nothing else.
TEST(CardPosition, PositionsAreTwoCoordinatesOnTheScreen) {
  const struct {
    const char* text;
    std::optional<CardPosition> position;
  } cases[] = {
      {"40,50", CardPosition{40, 50}},
      {"0,0", CardPosition{0, 0}},
      {"32767,32767", CardPosition{32767, 32767}},  // X11's largest
      {"32768,0", std::nullopt},                    // beyond it
      {"-1,5", std::nullopt},                       // off the screen
      {"40", std::nullopt},
      {"40,", std::nullopt},
      {",50", std::nullopt},
      {"40;50", std::nullopt},
      {" 40,50", std::nullopt},
      {"40,50,60", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = positionArg(c.text);
    if (c.position) {
      ASSERT_TRUE(parsed) << c.text;
      EXPECT_EQ(*parsed, *c.position) << c.text;
      EXPECT_EQ(formatCardPosition(*parsed), c.text);
    } else {
      ASSERT_FALSE(parsed) << c.text;
      EXPECT_EQ(parsed.error().kind, vork::ErrorKind::usage) << c.text;
      EXPECT_NE(parsed.error().message().find(std::string("'") + c.text + "'"), std::string::npos) << c.text;
    }
  }
}

// Anything else in the state file (a hand edit, a file from elsewhere) is no place at all.
TEST(CardPosition, AStateFileThatIsNotOursIsNoPlace) {
  const vork::testing::TempDir dir;
  const fs::path file = dir.path() / "card-position";
  for (const char* text : {"", "x", "40;50\n", "99999,1\n"}) {
    std::ofstream(file) << text;
    EXPECT_EQ(loadCardPosition(file), std::nullopt) << text;
  }
  EXPECT_EQ(loadCardPosition(dir.path() / "missing"), std::nullopt);
}

}  // namespace
