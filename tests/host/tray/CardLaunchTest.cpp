// The tray's start of a desktop card, driven on its own: the "card" is a script of the test's that
// says what it is told on stderr and ends as told, reaped on GLib's main loop.
#include "host/tray/CardLaunch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "MainLoopWait.h"
#include "TempDir.h"
#include "base/UniqueFd.h"

namespace {

namespace fs = std::filesystem;
using vork::host::CardFailure;
using vork::host::CardLaunch;
using vork::host::CardTrouble;
using vork::testing::runMainLoopUntil;

// What the launch reported, in order: "failed TROUBLE: LINE" and "ended".
struct Heard {
  std::vector<std::string> said;
  CardLaunch::Handlers handlers() {
    return {.ended = [this] { said.push_back("ended"); },
            .failed = [this](const CardFailure& f) { said.push_back("failed " + name(f.trouble) + ": " + f.line); }};
  }
  static std::string name(CardTrouble t) {
    switch (t) {
      case CardTrouble::noDisplay:
        return "noDisplay";
      case CardTrouble::noDesktopLayer:
        return "noDesktopLayer";
      case CardTrouble::cannotStart:
        return "cannotStart";
      case CardTrouble::ended:
        return "ended";
    }
    return "?";
  }
};

// A program at `dir/card` that runs `body` (sh) whatever its arguments.
fs::path cardScript(const fs::path& dir, const std::string& body, fs::perms perms = fs::perms::owner_all) {
  const fs::path program = dir / "card";
  vork::testing::writeFile(program, "#!/bin/sh\n" + body + "\n");
  fs::permissions(program, perms);
  return program;
}

TEST(CardLaunch, ACardThatEndsBadlyIsReapedAndItsLastLineSaysWhy) {
  const struct {
    const char* body;
    std::vector<std::string> heard;
  } cases[] = {
      // Much more than a pipe holds before its last line: read as it comes, it never blocks.
      {"head -c 300000 /dev/zero | tr '\\0' x >&2; echo >&2; echo 'something went wrong' >&2; exit 1",
       {"failed ended: something went wrong", "ended"}},
      // Nothing said: the status tells.
      {"exit 5", {"failed ended: the desktop card ended with status 5", "ended"}},
      // The statuses of the card's own for what the user can mend (see CardExit), whatever it said.
      {"echo 'no display' >&2; exit 3", {"failed noDisplay: no display", "ended"}},
      {"exit 4", {"failed noDesktopLayer: the desktop card ended with status 4", "ended"}},
      // Ended by a signal, as the kernel's OOM killer would.
      {"kill -9 $$", {"failed ended: the desktop card ended with status 137", "ended"}},
      // A card that closes well fails nothing, whatever it said.
      {"echo 'closing' >&2; exit 0", {"ended"}},
  };
  for (const auto& c : cases) {
    const vork::testing::TempDir dir;
    Heard heard;
    CardLaunch launch(cardScript(dir.path(), c.body), heard.handlers());
    launch.start();
    EXPECT_TRUE(launch.running()) << c.body;
    EXPECT_TRUE(runMainLoopUntil([&] { return !launch.running(); }, std::chrono::seconds(10), "the card's end"))
        << c.body;
    EXPECT_EQ(heard.said, c.heard) << c.body;
  }
}

TEST(CardLaunch, AProgramThatCannotRunFailsAtOnceWithItsReason) {
  const vork::testing::TempDir dir;
  const fs::path program = cardScript(dir.path(), "exit 0", fs::perms::owner_read | fs::perms::owner_write);
  Heard heard;
  CardLaunch launch(program, heard.handlers());
  launch.start();
  EXPECT_FALSE(launch.running());
  EXPECT_EQ(heard.said,
            std::vector<std::string>{"failed cannotStart: cannot start " + program.string() + ": Permission denied"});
}

// Whether `fifo` (opened before its writer comes) has something to read within ten seconds.
bool writtenWithin(const vork::UniqueFd& fifo) {
  pollfd p{fifo.get(), POLLIN, 0};
  return ::poll(&p, 1, 10'000) == 1 && (p.revents & POLLIN);
}

TEST(CardLaunch, StopAsksTheCardToEndAndASecondStartWaitsForIt) {
  const vork::testing::TempDir dir;
  const fs::path log = dir.path() / "log";
  const fs::path ready = dir.path() / "ready";
  ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
  const vork::UniqueFd readyEnd(::open(ready.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(readyEnd);
  // Logs its start and its stop, ends well on SIGTERM, and says when it is ready for it.
  const std::string logged = " >> \"" + log.string() + "\"";
  const fs::path program = cardScript(dir.path(), "echo started" + logged + "\ntrap 'echo stopped" + logged +
                                                      "; kill $!; exit 0' TERM\nsleep 1000 &\necho ready > '" +
                                                      ready.string() + "'\nwait $!");
  Heard heard;
  CardLaunch launch(program, heard.handlers());
  launch.start();
  ASSERT_TRUE(writtenWithin(readyEnd)) << "the card never got ready";
  launch.start();  // the one started still runs: nothing more is started, and it is not killed
  EXPECT_TRUE(launch.running());
  launch.stop();
  EXPECT_TRUE(runMainLoopUntil([&] { return !launch.running(); }, std::chrono::seconds(10), "the card's end"));
  EXPECT_EQ(heard.said, std::vector<std::string>{"ended"});
  EXPECT_EQ(vork::testing::readFile(log), "started\nstopped\n") << "the card started first was not the one stopped";
}

}  // namespace
