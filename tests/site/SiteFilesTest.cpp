#include "site/SiteFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "TempDir.h"
#include "site/ContentType.h"

namespace {

namespace fs = std::filesystem;
using vork::testing::TempDir;
using vork::testing::writeFile;

// A site folder beside a secret that must never be served:
//   <tmp>/site/assets/v2/data/lunar/2026-12.json
//   <tmp>/site/inner -> assets (a link that stays inside)
//   <tmp>/site/out -> <tmp>/outside (a link that leads out)
//   <tmp>/site/secret.json -> <tmp>/outside/secret.json
//   <tmp>/outside/secret.json
struct SiteFixture {
  TempDir tmp;
  fs::path site = tmp.path() / "site";
  std::unique_ptr<vork::site::SiteFiles> files;
  SiteFixture() {
    writeFile(site / "assets/v2/data/lunar/2026-12.json", "{\"2026-12-16\":{\"l\":\"冬月初八\"}}");
    writeFile(site / "style.css", "body{}");
    writeFile(tmp.path() / "outside/secret.json", "SECRET");
    fs::create_directory_symlink("assets", site / "inner");
    fs::create_directory_symlink(tmp.path() / "outside", site / "out");
    fs::create_symlink(tmp.path() / "outside/secret.json", site / "secret.json");
    auto opened = vork::site::SiteFiles::open(site);
    if (!opened) throw std::runtime_error(opened.error().message());
    files = std::move(*opened);
  }
};

TEST(SiteFiles, ServesFilesBeneathTheRootWithTheirTypes) {
  SiteFixture f;
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/assets/v2/data/lunar/2026-12.json", "application/json; charset=utf-8"},     // a month document
      {"/inner/v2/data/lunar/2026-12.json", "application/json; charset=utf-8"},      // through a link that stays inside
      {"//assets/./v2/data/lunar/2026-12.json", "application/json; charset=utf-8"},  // empty and "." segments
      {"/style.css", "text/css; charset=utf-8"},
  };
  for (const auto& c : cases) {
    const auto r = f.files->respond("GET", c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.contentType, c.type) << c.path;
  }
  EXPECT_EQ(f.files->respond("HEAD", "/style.css").body, "body{}")
      << "HEAD answers like GET; the server drops the bytes";
}

TEST(SiteFiles, RefusesEveryWayOut) {
  SiteFixture f;
  const struct {
    const char* path;
    int status;
  } cases[] = {
      {"/../outside/secret.json", 403},            // plain traversal (as decoded from ../ or %2e%2e)
      {"/assets/../../outside/secret.json", 403},  // traversal after a real folder
      {"/assets/..", 403},                         // a ".." that would stay inside is refused all the same
      {"/out/secret.json", 403},                   // a folder link that leads out
      {"/secret.json", 403},                       // a file link that leads out
      {"/nope.json", 404},                         // nothing there
      {"/assets", 404},                            // a folder without index.html: no listing
      {"relative.json", 400},                      // not an absolute path
  };
  for (const auto& c : cases) {
    const auto r = f.files->respond("GET", c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.body.find("SECRET"), std::string::npos) << c.path;
  }
  EXPECT_EQ(f.files->respond("GET", std::string_view("/style.css\0x", 12)).status, 400) << "NUL in a path";
}

// The checked path is what the server keys kept answers on and stats beneath the root: never
// absolute, never climbing, one spelling for one file.
TEST(SiteFiles, ChecksAPathIntoOneBeneathTheRoot) {
  const struct {
    const char* path;
    const char* relative;
  } cases[] = {
      {"/assets/a.json", "assets/a.json"},
      {"//srv/x/a.txt", "srv/x/a.txt"},  // a double slash is no way to an absolute path
      {"/./assets//./a.json", "assets/a.json"},
      {"/", ""},
  };
  for (const auto& c : cases) {
    const auto target = vork::site::SiteFiles::target("GET", c.path);
    EXPECT_FALSE(target.refusal) << c.path;
    EXPECT_EQ(target.relative, c.relative) << c.path;
    EXPECT_EQ(target.end,
              std::string_view(c.path).ends_with('/') ? vork::site::PathEnd::slash : vork::site::PathEnd::name)
        << c.path;
  }
  EXPECT_EQ(vork::site::SiteFiles::target("GET", "/../..").refusal.value_or(vork::site::SiteResponse{}).status, 403);
  // Hidden names are no pages of the site, whether or not they are there.
  for (const char* hidden : {"/.git/config", "/assets/.a.json.swp", "/.htpasswd"})
    EXPECT_EQ(vork::site::SiteFiles::target("GET", hidden).refusal.value_or(vork::site::SiteResponse{}).status, 404)
        << hidden;
}

// A hidden name is no page, also where a link inside the folder leads to one; a link to an
// ordinary file inside stays served.
TEST(SiteFiles, NeverServesAHiddenNameALinkLeadsTo) {
  SiteFixture f;
  writeFile(f.site / ".env", "SECRET=1");
  writeFile(f.site / ".git/config", "[core] SECRET");
  fs::create_symlink(".env", f.site / "x.txt");
  fs::create_directory_symlink(".git", f.site / "gitdir");
  fs::create_directory(f.site / "linked");
  fs::create_symlink("../.env", f.site / "linked/index.html");
  fs::create_symlink("style.css", f.site / "plain.css");
  const struct {
    const char* path;
    int status;
  } cases[] = {
      {"/x.txt", 404},              // a file link to a hidden file
      {"/gitdir/config", 404},      // through a folder link to a hidden folder
      {"/linked", 404},             // a folder whose index.html links to a hidden file
      {"/linked/", 404},            // the same, asked as a folder
      {"/linked/index.html", 404},  // and the index itself
      {"/plain.css", 200},          // a link to an ordinary file inside
  };
  for (const auto& c : cases) {
    const auto r = f.files->respond("GET", c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.body.find("SECRET"), std::string::npos) << c.path;
  }
  // The folder's own index.html leading to a hidden file counts as none: the demo page it is.
  fs::create_symlink(".env", f.site / "index.html");
  const auto home = f.files->respond("GET", "/");
  EXPECT_EQ(home.status, 200);
  EXPECT_EQ(home.body.find("SECRET"), std::string::npos);
  EXPECT_NE(home.body.find("id=\"honor\""), std::string::npos);
}

// A path that ends in "/" asks for a folder: a file there is not found, a folder is its index.
TEST(SiteFiles, APathEndingInASlashNamesAFolder) {
  SiteFixture f;
  writeFile(f.site / "assets/index.html", "<p>assets</p>");
  const struct {
    const char* path;
    int status;
  } cases[] = {
      {"/style.css/", 404},                          // a file asked as a folder
      {"/style.css/.", 404},                         // "/." is the folder it ends in, as "/" is
      {"/style.css//", 404},                         // and so is "//"
      {"/assets/v2/data/lunar/2026-12.json/", 404},  // deeper
      {"/assets/", 200},                             // a folder: its index.html
      {"/assets", 200},                              // a folder without the slash: the same
      {"/style.css", 200},                           // the file by its name
  };
  for (const auto& c : cases) EXPECT_EQ(f.files->respond("GET", c.path).status, c.status) << c.path;
}

// A file larger than what is read whole comes as the descriptor the checks opened, never held in
// memory: whatever the path leads to afterwards, the bytes come from that file.
TEST(SiteFiles, AnswersALargeFileWithTheFileItChecked) {
  SiteFixture f;
  const std::string large(1024 * 1024, 'o');
  writeFile(f.site / "large.bin", large);
  auto answer = f.files->answer(vork::site::SiteFiles::target("GET", "/large.bin"));
  ASSERT_EQ(answer.response.status, 200);
  ASSERT_TRUE(answer.stream);
  EXPECT_EQ(answer.stream->size, large.size());
  EXPECT_EQ(answer.response.body, "") << "held whole";
  EXPECT_FALSE(answer.read) << "a streamed answer is never kept";

  writeFile(f.tmp.path() / "other.bin", std::string(large.size(), 'n'));
  fs::rename(f.tmp.path() / "other.bin", f.site / "large.bin");
  std::string sent(large.size(), '\0');
  ASSERT_EQ(::pread(answer.stream->fd.get(), sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size()));
  EXPECT_EQ(sent, large) << "the path was opened again";

  const auto small = f.files->answer(vork::site::SiteFiles::target("GET", "/style.css"));
  EXPECT_FALSE(small.stream);
  EXPECT_EQ(small.response.body, "body{}");
}

// Only the bytes of the very file a path names come with its stamps: a folder's index.html does
// not stand for the folder.
TEST(SiteFiles, ReportsTheStampsOfTheFileItRead) {
  SiteFixture f;
  writeFile(f.site / "assets/index.html", "<p>assets</p>");
  const auto file = f.files->answer(vork::site::SiteFiles::target("GET", "/style.css"));
  ASSERT_TRUE(file.read);
  EXPECT_EQ(file.read->before, file.read->after);
  EXPECT_EQ(file.read->after.size, 6);
  for (const char* folder : {"/", "/assets"}) {
    const auto index = f.files->answer(vork::site::SiteFiles::target("GET", folder));
    EXPECT_EQ(index.response.status, 200) << folder;
    EXPECT_FALSE(index.read) << folder;
  }
}

TEST(SiteFiles, AllowsOnlyGetAndHead) {
  SiteFixture f;
  for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS", "TRACE", "CONNECT", "get"}) {
    const auto r = f.files->respond(method, "/style.css");
    EXPECT_EQ(r.status, 405) << method;
    EXPECT_EQ(r.allow, "GET, HEAD") << method;
  }
}

TEST(SiteFiles, HomePageIsTheBuiltInDemoUntilTheSiteHasAnIndex) {
  SiteFixture f;
  const auto home = f.files->respond("GET", "/");
  ASSERT_EQ(home.status, 200);
  EXPECT_EQ(home.contentType, "text/html; charset=utf-8");
  // What the VORK app relies on: the theme item, the honor section and links to it.
  EXPECT_NE(home.body.find("localStorage.getItem('mt-theme')"), std::string::npos);
  EXPECT_NE(home.body.find("localStorage.setItem('mt-theme'"), std::string::npos);
  EXPECT_NE(home.body.find("id=\"honor\""), std::string::npos);
  EXPECT_NE(home.body.find("href=\"#honor\""), std::string::npos);

  writeFile(f.site / "index.html", "<p>own page</p>");
  EXPECT_EQ(f.files->respond("GET", "/").body, "<p>own page</p>");
}

TEST(ContentType, FollowsTheExtension) {
  const struct {
    const char* name;
    const char* type;
  } cases[] = {
      {"a.json", "application/json; charset=utf-8"},
      {"A.JSON", "application/json; charset=utf-8"},  // case does not matter
      {"index.html", "text/html; charset=utf-8"},
      {"app.js", "text/javascript; charset=utf-8"},
      {"logo.svg", "image/svg+xml"},
      {"logo.png", "image/png"},
      {"v2.d/file", "application/octet-stream"},  // a dot in a folder name is no extension
      {"README", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(vork::site::contentTypeFor(c.name), c.type) << c.name;
}

}  // namespace
