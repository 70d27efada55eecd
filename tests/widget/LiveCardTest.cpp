#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Subprocess.h"

namespace {

// A private X display for one test. The number is ours to pick: an Xvfb that owns the lock file
// of its display (which holds its pid) is up; one that exits lost a race, and the next number
// is tried.
class Xvfb {
 public:
  Xvfb() {
    for (int attempt = 0; attempt < 10 && display_.empty(); ++attempt) {
      const int number = 300 + (static_cast<int>(::getpid()) * 7 + attempt * 131) % 600;
      const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
      if (std::filesystem::exists(lock)) continue;
      const std::string name = ":" + std::to_string(number);
      pid_ = ::fork();
      if (pid_ == 0) {
        ::execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
      }
      if (pid_ < 0) return;
      for (int wait = 0; wait < 100; ++wait) {  // up to 5 s
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        std::ifstream in(lock);
        long owner = 0;
        if (in >> owner && owner == pid_ && std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
          display_ = name;
          break;
        }
        ::usleep(50'000);
      }
      if (display_.empty() && pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
      }
    }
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
