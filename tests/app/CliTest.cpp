/*
 * Checks the command line at two levels: the parser is called directly and its variant result
 * inspected, while the other tests start the built program and judge it by exit code and output.
 * The exit codes keep the outcomes apart: 0 for help, 2 for bad usage, 1 when no display can be
 * opened.
 */
#include <gtest/gtest.h>

#include <Subprocess.h>
#include <UsageErrors.h>

#include <string>

#include "app/Cli.h"

namespace vork::app {
namespace {

TEST(AppCli, ParsesOptions) {
  EXPECT_TRUE(std::holds_alternative<RunShell>(parseCommandLine({}).value()));
  const auto full = parseCommandLine({"--fullscreen"}).value();
  // Stops the test here on a wrong alternative, because std::get below would throw.
  ASSERT_TRUE(std::holds_alternative<RunShell>(full));
  EXPECT_EQ(std::get<RunShell>(full).windowMode, appkit::WindowMode::fullscreen);
  EXPECT_EQ(std::get<RunShell>(parseCommandLine({}).value()).windowMode, appkit::WindowMode::normal);
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(parseCommandLine({"--help"}).value()));
  // Help wins even after another valid option.
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(parseCommandLine({"--fullscreen", "-h"}).value()));
}

TEST(AppCli, HelpListsTheOptionsAndExitsZero) {
  const auto r = vork::testing::runProcess({VORK_EXE, "--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("Usage: VORK"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--fullscreen"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST(AppCli, BadInputIsOneLineAndExitTwo) {
  const vork::testing::UsageCase cases[] = {
      {{"--bogus"}, "--bogus"},                              // unknown option
      {{"--fullscreen=yes"}, "--fullscreen=yes"},            // the option takes no value
      {{"https://other.example"}, "https://other.example"},  // no address can be given
  };
  // Without a display, an argument wrongly accepted would end in exit 1, as in the next test,
  // instead of 2.
  vork::testing::expectUsageErrors(VORK_EXE, cases, {.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"}});
}

// Not bad usage: the command line was right, the place it ran in has nothing to show a window on.
TEST(AppCli, NoDisplayIsAClearErrorAndExitOne) {
  const auto r = vork::testing::runProcess(
      {VORK_EXE},
      {.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}, .timeLimit = std::chrono::seconds(20)});
  EXPECT_EQ(r.exitCode, 1);
  // Compares the whole text, so an extra warning on stderr also fails.
  EXPECT_EQ(r.err, "VORK: cannot open a display: set DISPLAY or WAYLAND_DISPLAY\n");
}

}  // namespace
}  // namespace vork::app
