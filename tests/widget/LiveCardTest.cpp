#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Subprocess.h"

namespace {

// A private X display for one test; Xvfb picks a free number and writes it to a pipe.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    char buf[16] = {};
    const ssize_t n = ::read(fds[0], buf, sizeof buf - 1);  // returns once the server is ready
    ::close(fds[0]);
    if (n > 0) display_ = ":" + std::string(buf, static_cast<std::size_t>(n - (buf[n - 1] == '\n')));
  }
  ~Xvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

TEST(WidgetHost, ShowKeepsTheLiveCardOpenOnADisplay) {
  const Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "Xvfb could not be started";
  const auto home = std::filesystem::path(::testing::TempDir()) / "vork-live-home";
  std::filesystem::create_directories(home);
  vork::testing::ProcessOptions options;
  options.setEnv = {"DISPLAY=" + x.display(), "HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                    "XDG_RUNTIME_DIR=" + home.string()};
  options.unsetEnv = {"WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"};
  options.timeLimit = std::chrono::milliseconds(3000);
  const auto r = vork::testing::runProcess({VORK_WIDGET_BIN, "show", "--family", "medium"}, options);
  // Still open when the limit ended it: the window came up and waits for Escape.
  EXPECT_TRUE(r.timedOut) << "exit " << r.exitCode << ": " << r.err;
  EXPECT_EQ(r.err.find("VORKWidget:"), std::string::npos) << r.err;
}

}  // namespace
