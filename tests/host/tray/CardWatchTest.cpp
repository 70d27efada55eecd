// The tray's watch over the display's desktop card, driven on its own with a real instance file
// and a stand-in card: a shell that takes the file's lock as a card does, writes its pid, and
// becomes `sleep` (the same pid, the lock still held) until it is stopped.
#include "host/tray/CardWatch.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "MainLoopWait.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using vork::host::CardWatch;
using vork::testing::runMainLoopUntil;

// A stand-in card on `file`: it has taken the lock and written its pid once ready() holds, and
// ends on end().
class StandInCard {
 public:
  explicit StandInCard(const fs::path& file)
      : process_({"/bin/sh", "-c", "exec 9>>\"$1\"; flock -n 9 || exit 1; echo $$ >\"$1\"; echo ready; exec sleep 1000",
                  "card", file.string()},
                 std::vector<std::string>{}) {}
  bool ready() { return process_.nextLine() == "ready"; }
  pid_t pid() const { return process_.pid(); }
  // It ends, and its lock goes with it.
  void end() { process_.stop(SIGTERM); }

 private:
  vork::testing::ChildProcess process_;
};

bool holds(const CardWatch& watch, pid_t pid) {
  const auto holder = watch.holder();
  const auto* running = holder ? std::get_if<vork::RunningProcess>(&*holder) : nullptr;
  return running && running->pid == pid;
}

bool none(const CardWatch& watch) {
  const auto holder = watch.holder();
  return holder && std::holds_alternative<vork::NoProcess>(*holder);
}

TEST(CardWatch, ACardThatTakesTheFileIsSeenAndItsEndIsHeard) {
  const vork::testing::TempDir runtime;
  const fs::path file = runtime.path() / "VORKWidget" / "desktop-card-x11-:0";
  int changes = 0;
  const CardWatch watch(file, [&] { ++changes; });
  EXPECT_TRUE(none(watch));
  EXPECT_TRUE(fs::is_directory(file.parent_path())) << "the folder is made, so that the first card is seen";

  StandInCard card(file);
  ASSERT_TRUE(card.ready());
  EXPECT_TRUE(runMainLoopUntil([&] { return changes > 0 && holds(watch, card.pid()); }, std::chrono::seconds(10),
                               "the card's start"));
  const int seen = changes;
  card.end();
  // Nothing changes in the folder when a card ends: only its pidfd tells.
  EXPECT_TRUE(
      runMainLoopUntil([&] { return changes > seen && none(watch); }, std::chrono::seconds(10), "the card's end"));
}

TEST(CardWatch, ACardThatRunsAlreadyIsWatchedFromTheStart) {
  const vork::testing::TempDir runtime;
  const fs::path file = runtime.path() / "VORKWidget" / "desktop-card-x11-:0";
  fs::create_directories(file.parent_path());
  StandInCard card(file);
  ASSERT_TRUE(card.ready());
  int changes = 0;
  const CardWatch watch(file, [&] { ++changes; });
  EXPECT_TRUE(holds(watch, card.pid()));
  const int seen = changes;
  card.end();
  EXPECT_TRUE(
      runMainLoopUntil([&] { return changes > seen && none(watch); }, std::chrono::seconds(10), "the card's end"));
}

}  // namespace
