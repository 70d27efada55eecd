// The shared test helpers keep their promises: what they make is there while they live and gone
// after, and what they hand out is what a test counts on.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "LoopbackServer.h"
#include "MainLoopWait.h"
#include "RefusedPort.h"
#include "ScratchHome.h"
#include "Xvfb.h"
#include "base/UniqueFd.h"

namespace vork::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Holds the environment list, its order and the folders on disk against one table, then checks
// that the whole tree is gone.
TEST(ScratchHome, MakesEveryFolderItNamesAndRemovesThemAll) {
  fs::path kept;
  {
    const ScratchHome home;
    // A copy, since the path is needed after the home has been destroyed.
    kept = home.path();
    const auto env = home.environment();
    const struct {
      const char* name;
      const char* folder;  // beneath the home; empty: the home itself
    } expected[] = {
        {"HOME", ""},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_STATE_HOME", "state"},
        {"XDG_RUNTIME_DIR", "runtime"},  // private: GLib and WebKit check
    };
    ASSERT_EQ(env.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
      const fs::path folder = expected[i].folder[0] ? home.path() / expected[i].folder : home.path();
      EXPECT_EQ(env[i], std::string(expected[i].name) + "=" + folder.string());
      EXPECT_TRUE(fs::is_directory(folder)) << folder;
    }
    EXPECT_EQ(home.dataHome(), home.path() / "data");
    EXPECT_EQ(fs::status(home.path() / "runtime").permissions() & fs::perms::all, fs::perms::owner_all);
    // Nested folders, so that the removal has to be recursive to pass.
    fs::create_directories(home.dataHome() / "a" / "b");
  }
  EXPECT_FALSE(fs::exists(kept)) << kept;
}

// Both are alive at once, so neither can be reusing a name the other has given up.
TEST(ScratchHome, EachHasADifferentFolder) {
  const ScratchHome first, second;
  EXPECT_NE(first.path(), second.path());
}

// Connects for real: the port must answer with a refusal, not merely fail in some way such as a
// timeout.
TEST(RefusedPort, ConnectionsAreRefusedWhileItLives) {
  const RefusedPort refused;
  ASSERT_GT(refused.port(), 0);
  const UniqueFd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(refused.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_NE(::connect(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // errno belongs to the connect just above; a call placed between the two could overwrite it.
  EXPECT_EQ(errno, ECONNREFUSED);
  EXPECT_EQ(refused.origin(), "http://127.0.0.1:" + std::to_string(refused.port()));
}

// The servers run at the same time, so the second has to find a display number the first has not
// taken.
TEST(Xvfb, TwoServersGetTwoDisplays) {
  const Xvfb first, second;
  EXPECT_EQ(first.display().front(), ':');
  EXPECT_NE(first.display(), second.display());
  // The socket carries the number without the colon: display ":5" has /tmp/.X11-unix/X5.
  EXPECT_TRUE(fs::exists("/tmp/.X11-unix/X" + first.display().substr(1)));
}

// Stopped as a server should be: one killed outright would leave both behind for the next server
// to trip over. Another test's server may take the number the moment it is free, and a socket made there anew
// can have the same inode. A server takes the lock first and makes the socket after it, so a
// socket found afterwards is another server's only when the lock names another pid.
TEST(Xvfb, TakesItsSocketAndLockFileWithIt) {
  std::string socket, lock, ours;
  {
    const Xvfb display;
    const std::string number = display.display().substr(1);
    socket = "/tmp/.X11-unix/X" + number;
    lock = "/tmp/.X" + number + "-lock";
    ASSERT_TRUE(fs::exists(socket)) << socket;
    ours = std::to_string(display.pid());
  }
  const bool socketThere = fs::exists(socket);  // looked at before the lock, which comes first
  std::string held;
  std::ifstream(lock) >> held;
  EXPECT_NE(held, ours) << lock << " still names it";
  // A socket without a lock is ours left behind, or another server's in the middle of its own stop
  // (it takes the lock away before the socket): that one's socket goes within moments.
  if (socketThere && held.empty()) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (fs::exists(socket) && std::chrono::steady_clock::now() < deadline) {
      std::ifstream(lock) >> held;
      if (!held.empty()) break;  // a third server took the number: the socket is its own
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(!held.empty() || !fs::exists(socket)) << socket << " is left without a server";
  }
}

// The shell writes to stderr before stdout, so once "ready" has been read the error text has been
// written too.
TEST(ChildProcess, KeepsItsErrorsAsideAndStopsOnASignal) {
  // exec replaces the shell with tail, so the signal goes to the process that is running and no
  // grandchild is left behind.
  ChildProcess child({"/bin/sh", "-c", "echo oops >&2; echo ready; exec tail -f /dev/null"},
                     {.output = ChildOutput::lines, .errors = ChildErrors::kept});
  EXPECT_EQ(child.nextLine(), "ready");
  // An end by signal is reported the way a shell does it: SIGTERM is 15, so 143.
  EXPECT_EQ(child.stop(SIGTERM), 128 + SIGTERM);
  EXPECT_EQ(child.errors(), "oops\n");
}

// A program told to report on another descriptor (Xvfb's -displayfd) is read there.
TEST(ChildProcess, ReadsTheDescriptorTheProgramReportsOn) {
  ChildProcess child({"/bin/sh", "-c", "echo 7 >&3"}, ChildOptions{.linesFrom = 3});
  EXPECT_EQ(child.nextLine(), "7");
  EXPECT_EQ(child.exitWithin(10s), 0);
}

// Through setpriv, and still the program itself: its pid is the one the test signals and waits on.
TEST(ChildProcess, RunsAsAnotherUserUnderItsOwnPid) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may start a program as another user";
  ChildProcess child({"/bin/sh", "-c", "id -u; id -G; echo $$"}, {.end = ChildEnd::withThisProcess, .user = 65534});
  EXPECT_EQ(child.nextLine(), "65534");
  EXPECT_EQ(child.nextLine(), "65534") << "no group but its own";
  EXPECT_EQ(child.nextLine(), std::to_string(child.pid()));
  EXPECT_EQ(child.exitWithin(10s), 0);
}

// A server that a test makes and drops at once must still stop: its accept loop may not yet run
// when it is told to.
TEST(LoopbackServer, StopsHoweverSoonItGoes) {
  // Repeated because the outcome depends on how the threads are scheduled; one round could pass by
  // luck.
  for (int i = 0; i < 20; ++i) {
    const LoopbackServer server([](httplib::Server&, LoopbackServer&) {});
    EXPECT_GT(server.port(), 0);
  }
}

// The request goes out straight after construction, with no wait or retry, so the server must
// already accept connections by then.
TEST(LoopbackServer, AnswersFromConstruction) {
  const LoopbackServer server([](httplib::Server& s, LoopbackServer&) {
    s.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("crew", "text/plain"); });
  });
  httplib::Client client("127.0.0.1", server.port());
  const auto answer = client.Get("/");
  // Stops the test on a failed request, since the result is dereferenced next.
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "crew");
  EXPECT_EQ(server.requestCount(), 1);
}

// The 20 ms timer makes the condition true long before the 20 s limit, so a wait that slept
// through to its deadline would show in the elapsed time.
TEST(MainLoopWait, ReturnsWhenASourceMakesItHold) {
  bool fired = false;
  // Attaches to the global default context, the one the wait runs when the thread has no context
  // of its own.
  g_timeout_add(
      20,
      +[](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &fired);
  const auto start = Clock::now();
  EXPECT_TRUE(runMainLoopUntil([&] { return fired; }, 20s));
  EXPECT_LT(Clock::now() - start, 10s) << "woken by the source, not by the deadline";
}

// The condition cannot hold, so only the deadline can end the wait, and not before its 100 ms are
// over.
TEST(MainLoopWait, GivesUpAtTheDeadlineAndLeavesNoSourceBehind) {
  const auto start = Clock::now();
  EXPECT_FALSE(runMainLoopUntil([] { return false; }, 100ms));
  EXPECT_GE(Clock::now() - start, 100ms);
  EXPECT_FALSE(g_main_context_pending(nullptr)) << "nothing left to dispatch once it has returned";
}

}  // namespace
}  // namespace vork::testing
