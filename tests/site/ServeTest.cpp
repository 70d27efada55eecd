// vork-site as a program: its command line, and its server over real HTTP on 127.0.0.1.
#include <gtest/gtest.h>

#include "SiteProcess.h"
#include "Subprocess.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using vork::testing::rawHttp;
using vork::testing::runProcess;
using vork::testing::SiteProcess;
using vork::testing::statusOf;
using vork::testing::TempDir;

const std::string kSite = VORK_SITE_BIN;

TEST(SiteCli, BadInputIsOneLineAndStatus2) {
  TempDir out;
  const std::string dir = out.path().string();
  const struct {
    std::vector<std::string> args;
    const char* mentions;
  } cases[] = {
      {{}, "no command"},                                                                          // nothing at all
      {{"publish"}, "publish"},                                                                    // unknown command
      {{"generate", "--from", "1900-12", "--to", "1901-01", "--out", dir}, "1900-12"},             // before 1901
      {{"generate", "--from", "2100-12", "--to", "2101-01", "--out", dir}, "2101-01"},             // after 2100
      {{"generate", "--from", "2026-13", "--to", "2027-01", "--out", dir}, "2026-13"},             // no such month
      {{"generate", "--from", "2027-01", "--to", "2026-12", "--out", dir}, "after"},               // FROM after TO
      {{"generate", "--from", "2026-12", "--to", "2026-12"}, "--out"},                             // no output folder
      {{"generate", "--from", "2026-12", "--to", "2026-12", "--out", dir, "--force"}, "--force"},  // unknown option
      {{"serve"}, "--root"},                                                                       // no root
      {{"serve", "--root", dir + "/missing"}, "missing"},      // root does not exist
      {{"serve", "--root", dir, "--port", "70000"}, "70000"},  // no such port
      {{"serve", "--root", dir, "--port", "http"}, "http"},    // not a number
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{kSite};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto r = runProcess(argv);
    EXPECT_EQ(r.exitCode, 2) << c.mentions;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_FALSE(fs::exists(out.path() / "assets")) << "nothing written on bad input";
}

TEST(SiteCli, HelpListsBothCommands) {
  const auto r = runProcess({kSite, "--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("generate --from YYYY-MM --to YYYY-MM --out DIR"), std::string::npos);
  EXPECT_NE(r.out.find("serve --root DIR [--port N]"), std::string::npos);
}

TEST(SiteCli, GenerateWritesTheRangeInclusive) {
  TempDir out;
  const auto r = runProcess({kSite, "generate", "--from", "2100-11", "--to", "2100-12", "--out", out.path().string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(out.path() / "assets/v2/data/lunar/2100-11.json"));
  EXPECT_TRUE(fs::exists(out.path() / "assets/v2/data/lunar/2100-12.json"));
  EXPECT_NE(vork::testing::readFile(out.path() / "assets/v2/data/lunar/2100-12.json")
                .find("\"2100-12-31\": {\"l\": \"腊月初一\"}"),
            std::string::npos);
}

// A served site beside a secret, as in the SiteFiles tests, but over HTTP through the real program.
struct ServedSite {
  TempDir tmp;
  fs::path root = tmp.path() / "site";
  std::optional<SiteProcess> server;
  ServedSite() {
    const auto r = runProcess({kSite, "generate", "--from", "2026-12", "--to", "2026-12", "--out", root.string()});
    if (r.exitCode != 0) throw std::runtime_error(r.err);
    vork::testing::writeFile(tmp.path() / "outside/secret.json", "SECRET");
    fs::create_directory_symlink(tmp.path() / "outside", root / "out");
    server.emplace(std::vector<std::string>{kSite, "serve", "--root", root.string(), "--port", "0"});
  }
  int port() const { return server->port().value_or(0); }
};

TEST(SiteServer, ServesMonthDocumentsAsJson) {
  ServedSite site;
  ASSERT_TRUE(site.server->port()) << site.server->output();
  const auto r = rawHttp(site.port(), "GET", "/assets/v2/data/lunar/2026-12.json");
  EXPECT_EQ(statusOf(r), 200) << r;
  EXPECT_NE(r.find("Content-Type: application/json; charset=utf-8\r\n"), std::string::npos) << r;
  EXPECT_NE(r.find("\"2026-12-16\": {\"l\": \"冬月初八\"}"), std::string::npos);

  const auto head = rawHttp(site.port(), "HEAD", "/assets/v2/data/lunar/2026-12.json");
  EXPECT_EQ(statusOf(head), 200);
  EXPECT_NE(head.find("Content-Length: "), std::string::npos);
  EXPECT_EQ(vork::testing::bodyOf(head), "") << "HEAD sends no body";

  const auto home = rawHttp(site.port(), "GET", "/");
  EXPECT_EQ(statusOf(home), 200);
  EXPECT_NE(home.find("id=\"honor\""), std::string::npos);
}

TEST(SiteServer, RefusesTraversalAndLinksOut) {
  ServedSite site;
  ASSERT_TRUE(site.server->port()) << site.server->output();
  const char* const targets[] = {
      "/../outside/secret.json",                  // plain ../
      "/%2e%2e/outside/secret.json",              // percent-encoded dots
      "/%2E%2E/outside/secret.json",              // in upper case
      "/assets/..%2f..%2foutside/secret.json",    // encoded slashes too
      "/assets/v2/../../../outside/secret.json",  // deeper
      "/out/secret.json",                         // a symbolic link that leads out
  };
  for (const char* target : targets) {
    const auto r = rawHttp(site.port(), "GET", target);
    const int status = statusOf(r);
    EXPECT_TRUE(status == 403 || status == 400) << target << ": " << r;
    EXPECT_EQ(r.find("SECRET"), std::string::npos) << target;
  }
}

TEST(SiteServer, AnswersOtherMethodsWith405) {
  ServedSite site;
  ASSERT_TRUE(site.server->port()) << site.server->output();
  for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
    const auto r = rawHttp(site.port(), method, "/assets/v2/data/lunar/2026-12.json");
    EXPECT_EQ(statusOf(r), 405) << method << ": " << r;
    EXPECT_NE(r.find("Allow: GET, HEAD\r\n"), std::string::npos) << method;
  }
}

TEST(SiteServer, StopsCleanlyOnSigterm) {
  ServedSite site;
  ASSERT_TRUE(site.server->port()) << site.server->output();
  EXPECT_EQ(statusOf(rawHttp(site.port(), "GET", "/")), 200);
  EXPECT_EQ(site.server->terminate(), 0) << site.server->output();
  EXPECT_NE(site.server->output().find("stopped"), std::string::npos) << site.server->output();
}

TEST(SiteServer, ABusyPortIsAClearFailure) {
  ServedSite site;
  ASSERT_TRUE(site.server->port()) << site.server->output();
  SiteProcess second({kSite, "serve", "--root", site.root.string(), "--port", std::to_string(site.port())});
  EXPECT_FALSE(second.port());
  EXPECT_EQ(second.terminate(), 1);
  EXPECT_NE(second.output().find("cannot listen on 127.0.0.1:" + std::to_string(site.port())), std::string::npos)
      << second.output();
}

}  // namespace
