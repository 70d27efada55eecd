// The desktop card's remembered place: a state file of the user's own, which nobody else reads.
#include "host/cards/CardPosition.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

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

}  // namespace
