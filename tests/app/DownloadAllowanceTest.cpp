// The rule for downloads a page starts on its own: one per load; the user's are always allowed.

#include <gtest/gtest.h>

#include <string>

#include "app/DownloadAllowance.h"

namespace vork::app {
namespace {

// Plays a history, one letter an event: 'c' the main frame commits a new load, 'u' a download the
// user started, 'p' one the page started. The verdicts, one letter a download: 'a' allowed,
// 'r' refused.
std::string verdicts(DownloadAllowance& allowance, const std::string& history) {
  std::string out;
  for (const char event : history) {
    if (event == 'c') {
      allowance.pageDidCommit();
      continue;
    }
    const auto verdict = allowance.admit(event == 'u' ? DownloadTrigger::user : DownloadTrigger::page);
    out += verdict == DownloadVerdict::allow ? 'a' : 'r';
  }
  return out;
}

TEST(DownloadAllowance, OnePageDownloadPerLoadAndEveryUserDownload) {
  const struct {
    const char* history;
    const char* verdicts;
  } cases[] = {
      {"pppp", "arrr"},   // a script's burst: its first alone
      {"uuuu", "aaaa"},   // clicks, however many
      {"puup", "aaar"},   // clicks after the page's one, and the page still has none left
      {"uup", "aaa"},     // clicks do not use up the page's one
      {"ppcpp", "arar"},  // the next load (a reload, a new page) may start one again
      {"cpcccp", "aa"},   // commits without downloads between them change nothing
  };
  for (const auto& c : cases) {
    DownloadAllowance allowance;
    EXPECT_EQ(verdicts(allowance, c.history), c.verdicts) << c.history;
  }
}

TEST(DownloadAllowance, CountsTheRefusalsOfTheLoadAlone) {
  DownloadAllowance allowance;
  EXPECT_EQ(verdicts(allowance, "pppu"), "arra");
  EXPECT_EQ(allowance.refusedThisLoad(), 2);
  allowance.pageDidCommit();
  EXPECT_EQ(allowance.refusedThisLoad(), 0);
  EXPECT_EQ(verdicts(allowance, "pp"), "ar");
  EXPECT_EQ(allowance.refusedThisLoad(), 1);
}

}  // namespace
}  // namespace vork::app
