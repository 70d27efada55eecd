// The commands read the time through the provider they are given: on a provider whose clock
// stands at a moment, a command without --at answers as it does with --at that moment.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ScratchHome.h"
#include "TempDir.h"
#include "host/cli/Dispatch.h"
#include "time/MomentText.h"
#include "widget/Crew.h"
#include "widget/ShiftWidget.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vork::cal::Moment;

// The month cache goes to a home of this process's own; the lunar source has no site, so that
// nothing is downloaded and no answer child is started.
class OwnHome : public ::testing::Environment {
 public:
  void SetUp() override {
    home_.emplace();
    home_->applyToThisProcess();
  }
  void TearDown() override { home_.reset(); }

 private:
  std::optional<vork::testing::ScratchHome> home_;
};
[[maybe_unused]] auto* const kOwnHome = ::testing::AddGlobalTestEnvironment(new OwnHome);

const ShiftData::LunarSource kNoSite{.baseURL = "", .suiteName = "group.vork.mirtal.widget", .timeoutInterval = 10s};

ShiftWidget::Configuration widgetOn(ShiftProvider provider) {
  ShiftWidget::Configuration config = ShiftWidget{}.body();
  config.provider = std::move(provider);
  return config;
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a command line in this process; what it wrote on stdout, then its status.
std::string run(const ShiftWidget::Configuration& config, const std::vector<std::string>& args, const fs::path& out) {
  std::vector<std::string> line{"VORKWidget"};
  line.insert(line.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : line) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (saved < 0 || file < 0 || ::dup2(file, STDOUT_FILENO) < 0) throw std::runtime_error("cannot take stdout");
  ::close(file);
  const int status = vork::host::runCommandLine(config, static_cast<int>(line.size()), argv.data());
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  return readAll(out) + "status " + std::to_string(status);
}

TEST(CommandClock, ACommandWithoutAtReadsTheProvidersClock) {
  const char* const kAt = "2031-03-07T20:30:00+08:00";  // from the reminder's 20:00 on: tomorrow's crew
  const Moment at = *vork::cal::parseMoment(kAt);
  const std::string tomorrow(vork::widget::crewText(vork::widget::crewOn(at + 24h)));
  const vork::testing::TempDir dir;
  const std::string file = (dir.path() / "out").string();
  const struct {
    const char* what;
    std::vector<std::string> standing;  // on the provider's clock
    std::vector<std::string> given;     // the same, with the moment given
    bool toFile;                        // what it writes goes to `file`, not stdout
  } cases[] = {
      {"entry", {"entry", "--json"}, {"entry", "--json", "--at", kAt}, false},
      {"render",
       {"render", "--family", "small", "--output", file},
       {"render", "--family", "small", "--at", kAt, "--output", file},
       true},
      {"remind",
       {"remind", "--crew", tomorrow, "--dry-run"},
       {"remind", "--crew", tomorrow, "--dry-run", "--at", kAt},
       false},
      // The default span: from the previous month to twelve months ahead.
      {"calendar",
       {"calendar", "--output", file},
       {"calendar", "--from", "2031-02-01", "--to", "2032-03-31", "--output", file},
       true},
  };
  const auto standing = widgetOn(ShiftProvider([at] { return at; }, kNoSite));
  const auto system = widgetOn(ShiftProvider(ShiftProvider::systemNow, kNoSite));
  for (const auto& c : cases) {
    const fs::path captured = dir.path() / "stdout";
    const auto outputOf = [&](const ShiftWidget::Configuration& config, const std::vector<std::string>& args) {
      const std::string printed = run(config, args, captured);
      return c.toFile ? readAll(file) + printed : printed;
    };
    const std::string onClock = outputOf(standing, c.standing);
    const std::string given = outputOf(system, c.given);
    EXPECT_TRUE(onClock.ends_with("status 0")) << c.what << ": " << onClock;
    EXPECT_GT(onClock.size(), std::string("status 0").size()) << c.what;
    EXPECT_EQ(onClock, given) << c.what;
  }
}

}  // namespace
