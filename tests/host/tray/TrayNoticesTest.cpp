// What the tray tells the user when a card or VORK cannot open: every notice has the form a
// banner shows whole.
#include "host/tray/TrayNotices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace vork::host;

// A title of one line and a body of at most two, in Chinese: no program's name in front, and no
// English line from the log (ASCII letters only in the name VORK).
void expectBannerShaped(const vork::host::Notification& n) {
  EXPECT_FALSE(n.summary.empty());
  EXPECT_EQ(std::count(n.summary.begin(), n.summary.end(), '\n'), 0) << n.summary;
  EXPECT_LE(std::count(n.body.begin(), n.body.end(), '\n'), 1) << n.body;
  EXPECT_FALSE(n.summary.starts_with("VORKWidget")) << n.summary;
  for (const std::string& text : {n.summary, n.body}) {
    std::string letters = text;
    for (std::size_t at; (at = letters.find("VORK")) != std::string::npos;) letters.erase(at, 4);
    EXPECT_TRUE(std::none_of(letters.begin(), letters.end(), [](char c) {
      return std::isalpha(static_cast<unsigned char>(c));
    })) << text;
  }
}

TEST(TrayNotices, EveryNoticeIsATitleAndAtMostTwoLinesOfChinese) {
  for (const CardTrouble t :
       {CardTrouble::noDisplay, CardTrouble::noDesktopLayer, CardTrouble::cannotStart, CardTrouble::ended})
    expectBannerShaped(cardFailureNotice(t));
  for (const AppTrouble t : {AppTrouble::notInstalled, AppTrouble::cannotStart})
    expectBannerShaped(appFailureNotice(t));
}

}  // namespace
