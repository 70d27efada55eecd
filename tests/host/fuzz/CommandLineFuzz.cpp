// Fuzz harness: whole VORKWidget command lines, through the dispatcher, in this process. The input
// is a list of arguments separated by NUL bytes (a command line cannot hold one), after the
// program's name.
//
// Left out, because they run until they are stopped or start a program of the desktop's: tray,
// show, the tray's hidden popup-menu (which reads its items from stdin and grabs the display's
// pointer) and a `remind` that would send (their values are fuzzed by the arguments harness,
// show's options too). `bar` is in: it checks its options, then fails to become VORKWidgetBar, which is
// not beside this program. No argument may name a path (a '/'), so that render, calendar and the
// units and entries of `remind enable` and `autostart` are written only into this process's
// scratch folders; the PATH is an empty folder, so no systemctl is found; a range of days wider
// than kMaxDays is left out, so that one input stays quick. The lunar source has no site: nothing
// is downloaded and no child is started.
//
// Properties, on every input:
// - the status is 0, 1 or 2;
// - status 2, a usage error: nothing on stdout, and one line on stderr, "VORKWidget: ...";
// - status 1, a failure: one line on stderr, "VORKWidget: ...";
// - status 0: nothing on stderr.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/cli/Dispatch.h"
#include "tests/support/FuzzCheck.h"
#include "time/Civil.h"
#include "time/MomentArg.h"
#include "widget/LunarSource.h"
#include "widget/ShiftWidget.h"

using vork::fuzz::check;

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHarness = "command_line";
constexpr std::int64_t kMaxDays = 400;

// The folder every run works in, with the XDG folders inside it; removed when the process ends.
struct Scratch {
  fs::path root;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "vork-fuzz-cli-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    root = pattern;
    for (const char* sub : {"home", "config", "data", "cache", "state", "runtime", "bin"})
      fs::create_directories(root / sub);
    ::setenv("PATH", (root / "bin").c_str(), 1);
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) ::unsetenv(name);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

// The working folder, the scratch home while a command runs (a file it names is written there).
class InScratchHome {
 public:
  explicit InScratchHome(const Scratch& scratch) : previous_(fs::current_path()) {
    fs::current_path(scratch.root / "home");
  }
  ~InScratchHome() { fs::current_path(previous_); }
  InScratchHome(const InScratchHome&) = delete;
  InScratchHome& operator=(const InScratchHome&) = delete;

 private:
  fs::path previous_;
};

// One of the process's standard streams, sent into a memory file while a command runs.
class Captured {
 public:
  explicit Captured(int fd) : fd_(fd), file_(::memfd_create("vork-fuzz-cli", MFD_CLOEXEC)) {
    if (file_ < 0) std::abort();
  }
  void start() {
    if (::ftruncate(file_, 0) != 0 || ::lseek(file_, 0, SEEK_SET) != 0) std::abort();
    saved_ = ::dup(fd_);
    ::dup2(file_, fd_);
  }
  std::string stop() {
    ::dup2(saved_, fd_);
    ::close(saved_);
    std::string text(static_cast<std::size_t>(::lseek(file_, 0, SEEK_CUR)), '\0');
    if (::pread(file_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) std::abort();
    return text;
  }

 private:
  int fd_;
  int file_;
  int saved_ = -1;
};

struct Harness {
  Scratch scratch;
  ShiftWidget::Configuration config = [] {
    auto c = ShiftWidget{}.body();
    c.provider = c.provider.withLunarSource(ShiftData::withoutSite(c.provider.lunarSource()));
    return c;
  }();
  Captured out{STDOUT_FILENO};
  Captured err{STDERR_FILENO};
};

Harness& harness() {
  static Harness h;
  return h;
}

bool has(const std::vector<std::string>& args, std::string_view word) {
  return std::find(args.begin(), args.end(), word) != args.end();
}

// Whether the dispatcher may run this command line here (see the top of the file).
bool runnableHere(const std::vector<std::string>& args) {
  if (args.empty()) return true;
  const std::string& command = args.front();
  if (command == "tray" || command == "show" || command == "popup-menu") return false;
  const bool manages = args.size() > 1 && (args[1] == "enable" || args[1] == "disable" || args[1] == "status");
  if (command == "remind" && !manages && !has(args, "--dry-run")) return false;
  std::int64_t first = 0, last = 0;
  bool anyDate = false;
  for (const auto& a : args) {
    if (a.find('/') != std::string::npos) return false;
    if (const auto d = vork::cal::dateArg(a)) {
      const std::int64_t day = vork::cal::daysFromCivil(*d);
      first = anyDate ? std::min(first, day) : day;
      last = anyDate ? std::max(last, day) : day;
      anyDate = true;
    }
  }
  return last - first <= kMaxDays;
}

bool oneReportedLine(const std::string& text) {
  return text.starts_with("VORKWidget: ") && !text.empty() && text.find('\n') == text.size() - 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t end = std::min(input.find('\0', start), input.size());
    args.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  if (input.empty()) args.clear();
  if (args.size() > 32 || !runnableHere(args)) return 0;

  std::vector<char*> argv{const_cast<char*>("VORKWidget")};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  Harness& h = harness();
  int status = 0;
  std::string out, err;
  {
    const InScratchHome here(h.scratch);
    std::fflush(stdout);
    std::fflush(stderr);
    h.out.start();
    h.err.start();
    status = vork::host::runCommandLine(h.config, static_cast<int>(argv.size() - 1), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    err = h.err.stop();
    out = h.out.stop();
  }

  const std::string shown = std::string(input.substr(0, 200));
  check(status == 0 || status == 1 || status == 2, kHarness, "a status other than 0, 1 or 2", shown);
  if (status == 2) {
    check(out.empty(), kHarness, "a usage error after output", shown);
    check(oneReportedLine(err), kHarness, "a usage error that is not one line", err);
  } else if (status == 1) {
    check(oneReportedLine(err), kHarness, "a failure that is not one line", err);
  } else {
    check(err.empty(), kHarness, "a success with something on stderr", err);
  }
  // What a command wrote goes, so that every input starts from the same empty folders.
  std::error_code ignored;
  for (const char* sub : {"home", "config"})
    for (const auto& entry : fs::directory_iterator(h.scratch.root / sub, ignored))
      fs::remove_all(entry.path(), ignored);
  return 0;
}
