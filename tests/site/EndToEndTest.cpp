// The widget against the site stand-in: vork-site generates and serves month documents at the
// build's site origin, and `VORKWidget entry` shows their labels.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "SiteProcess.h"
#include "Subprocess.h"
#include "TempDir.h"
#include "config/SiteConfig.h"

namespace {

using vork::testing::runProcess;
using vork::testing::SiteProcess;
using vork::testing::TempDir;

TEST(SiteEndToEnd, WidgetShowsTheLunarLabelsServedBySite) {
  // The widget asks the origin it was built with; the stand-in can only play a loopback one.
  std::smatch m;
  const std::string origin(vork::kSiteBaseURL);
  if (!std::regex_match(origin, m, std::regex(R"(http://127\.0\.0\.1:(\d+))")))
    GTEST_SKIP() << "built for the site " << origin << ", which vork-site cannot stand in for";
  const std::string port = m[1];

  TempDir tmp;
  const auto root = tmp.path() / "site";
  const auto gen =
      runProcess({VORK_SITE_BIN, "generate", "--from", "2026-12", "--to", "2027-02", "--out", root.string()});
  ASSERT_EQ(gen.exitCode, 0) << gen.err;

  SiteProcess site({VORK_SITE_BIN, "serve", "--root", root.string(), "--port", port});
  ASSERT_TRUE(site.port()) << "vork-site could not serve on 127.0.0.1:" << port
                           << " — is another server using that port? Stop it and run again.\n"
                           << site.output();

  const auto widget =
      runProcess({VORKWIDGET_BIN, "entry", "--json", "--at", "2026-12-16T09:00:00+08:00",  // 冬月初八
                  "--at", "2027-02-06T00:00:00+08:00",  // Spring Festival, a new month: a new download
                  "--at", "2027-02-05T15:59:59Z"},      // 23:59:59 Shanghai on the eve
                 {.setEnv = {"HOME=" + tmp.path().string(), "XDG_DATA_HOME=" + (tmp.path() / "data").string(),
                             "XDG_CACHE_HOME=" + (tmp.path() / "cache").string(),
                             "XDG_CONFIG_HOME=" + (tmp.path() / "config").string(), "TZ=America/New_York", "LANG=C"},
                  .timeLimit = std::chrono::seconds(60)});
  ASSERT_EQ(widget.exitCode, 0) << widget.err;

  const char* const expected[] = {"冬月初八", "正月初一", "腊月廿九"};
  std::istringstream lines(widget.out);
  std::string line;
  std::size_t i = 0;
  for (; std::getline(lines, line) && i < std::size(expected); ++i) {
    const auto entry = nlohmann::json::parse(line);
    EXPECT_EQ(entry.at("lunar"), expected[i])
        << line
        << (entry.at("lunar") == "" ? "\n(an empty label: the widget's lunar lookup may not be in place yet)" : "");
  }
  EXPECT_EQ(i, std::size(expected)) << widget.out;
}

}  // namespace
