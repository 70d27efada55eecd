// The display's one desktop card, as its instance file tells it: who holds the file's lock, and
// whether that one has said who it is yet. Real files and locks (flock is per open file, so one
// process can stand for the card and for the one who looks).
#include "host/cards/CardInstance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "TempDir.h"
#include "base/Spawn.h"

namespace {

namespace fs = std::filesystem;
using namespace vork::host;

// "none", "starting" or "running <pid>".
std::string said(const vork::Result<vork::ProcessState>& state) {
  if (!state) return "error: " + state.error().message();
  if (std::holds_alternative<vork::NoProcess>(*state)) return "none";
  if (std::holds_alternative<vork::StartingProcess>(*state)) return "starting";
  return "running " + std::to_string(std::get<vork::RunningProcess>(*state).pid);
}

// The file locked as a card locks it, holding `text`.
vork::UniqueFd lockedWith(const fs::path& file, const std::string& text) {
  vork::testing::writeFile(file, text);
  vork::UniqueFd fd(::open(file.c_str(), O_RDWR | O_CLOEXEC));
  EXPECT_EQ(::flock(fd.get(), LOCK_EX | LOCK_NB), 0);
  return fd;
}

// The pid of a process that has ended and been reaped.
pid_t endedPid() {
  auto child = vork::spawnChild({"/bin/true"});
  if (!child) return -1;
  const pid_t pid = child->pid();
  child->wait();
  return pid;
}

TEST(CardInstance, NoCardHoldsAFileThatIsMissingUnlockedOrNoRegularFile) {
  const vork::testing::TempDir dir;
  const fs::path file = dir.path() / "desktop-card-x11-:0";
  EXPECT_EQ(said(runningCard({})), "none") << "no runtime folder";
  EXPECT_EQ(said(runningCard(file)), "none") << "no file";
  vork::testing::writeFile(file, std::to_string(::getpid()) + "\n");
  EXPECT_EQ(said(runningCard(file)), "none") << "a pid, but nobody's lock: a card that ended";
  const fs::path fifo = dir.path() / "desktop-card-fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(said(runningCard(fifo)), "none");
}

TEST(CardInstance, ALockedFileWithoutALivePidIsACardStillStarting) {
  const vork::testing::TempDir dir;
  const fs::path file = dir.path() / "desktop-card-x11-:0";
  const struct {
    std::string text;
    const char* what;
  } cases[] = {
      {"", "taken, nothing written yet"},
      {"card\n", "no number"},
      {"-4\n", "no pid"},
      {std::to_string(endedPid()) + "\n", "the card before it, which has ended"},
  };
  for (const auto& c : cases) {
    const vork::UniqueFd held = lockedWith(file, c.text);
    EXPECT_EQ(said(runningCard(file)), "starting") << c.what;
    auto claimed = CardClaim::claim(file);
    ASSERT_TRUE(claimed) << claimed.error().message();
    ASSERT_TRUE(std::holds_alternative<vork::ProcessState>(*claimed)) << c.what << ": claimed while held";
    EXPECT_TRUE(std::holds_alternative<vork::StartingProcess>(std::get<vork::ProcessState>(*claimed))) << c.what;
  }
}

TEST(CardInstance, TheClaimingCardRunsWithItsPidUntilItsClaimGoes) {
  const vork::testing::TempDir dir;
  const fs::path file = dir.path() / "VORKWidget" / "desktop-card-wayland-0";
  const std::string self = "running " + std::to_string(::getpid());
  {
    auto claimed = CardClaim::claim(file);
    ASSERT_TRUE(claimed) << claimed.error().message();
    ASSERT_TRUE(std::holds_alternative<CardClaim>(*claimed));
    EXPECT_EQ(said(runningCard(file)), self);
    // A second card learns who runs.
    auto second = CardClaim::claim(file);
    ASSERT_TRUE(second) << second.error().message();
    ASSERT_TRUE(std::holds_alternative<vork::ProcessState>(*second));
    EXPECT_EQ(said(std::get<vork::ProcessState>(std::move(*second))), self);
  }
  EXPECT_EQ(said(runningCard(file)), "none");
  auto again = CardClaim::claim(file);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_TRUE(std::holds_alternative<CardClaim>(*again)) << "the file is free again";
}

}  // namespace
