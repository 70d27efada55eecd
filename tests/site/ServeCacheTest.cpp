// vork-site serve keeps finished answers in memory; these drive the real program to show that a
// kept answer is only ever the whole, current file beneath the root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <functional>

#include "FileProbes.h"
#include "SiteProcess.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using vork::testing::bodyOf;
using vork::testing::OpenWatch;
using vork::testing::QuietFile;
using vork::testing::rawHttp;
using vork::testing::SiteProcess;
using vork::testing::statLine;
using vork::testing::statusOf;
using vork::testing::TempDir;
using vork::testing::writeFile;

const std::string kSite = VORK_SITE_BIN;

// An empty site folder, served; each test puts its own files in it.
struct ServedFolder {
  TempDir tmp;
  fs::path root = tmp.path() / "site";
  std::optional<SiteProcess> server;
  ServedFolder() {
    fs::create_directory(root);
    server.emplace(std::vector<std::string>{kSite, "serve", "--root", root.string(), "--port", "0"});
  }
  std::string get(const std::string& target) const { return rawHttp(server->port().value_or(0), "GET", target); }
};

void setModified(const fs::path& file, std::time_t seconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// A large file rewritten in place after a request read it, the way two writes within one
// timestamp tick leave it: size and times as before, 20 MiB old and 4 MiB new. The next answer is
// the file as it is, never the bytes read before.
TEST(SiteServeCache, NeverAnswersWithBytesTheFileNoLongerHolds) {
  ServedFolder site;
  ASSERT_TRUE(site.server->port()) << site.server->output();
  constexpr std::size_t kMiB = 1024 * 1024;
  const fs::path path = site.root / "big.bin";
  QuietFile file(path, std::string(24 * kMiB, 'o'));
  ASSERT_EQ(bodyOf(site.get("/big.bin")), std::string(24 * kMiB, 'o'));

  const std::string stat = statLine(path);
  file.overwrite(20 * kMiB, std::string(4 * kMiB, 'n'));
  ASSERT_EQ(statLine(path), stat) << "the rewrite showed in the file's stat; this run shows nothing";

  const std::string body = bodyOf(site.get("/big.bin"));
  ASSERT_EQ(body.size(), 24 * kMiB);
  EXPECT_EQ(std::count(body.begin() + 20 * kMiB, body.end(), 'n'), 4 * kMiB) << "old bytes answered";
  EXPECT_EQ(std::count(body.begin(), body.begin() + 20 * kMiB, 'o'), 20 * kMiB);
}

// A file changed within the last two seconds is read from disk for every request. Two atomic
// replaces within one timestamp tick (ext4 with 1-second stamps) can give the new file the old
// one's inode, size and times; then only the file's age tells that the bytes may differ.
TEST(SiteServeCache, ReadsAFileChangedWithinTwoSecondsFromDiskEachTime) {
  ServedFolder site;
  ASSERT_TRUE(site.server->port()) << site.server->output();
  const fs::path file = site.root / "doc.json";
  OpenWatch watch(site.root);
  const std::time_t now = std::time(nullptr);
  const struct {
    const char* change;
    std::function<void()> apply;
    const char* body;
  } steps[] = {
      {"written", [&] { writeFile(file, "\"one\""); }, "\"one\""},
      {"replaced by rename, as generate and every atomic writer do",
       [&] {
         writeFile(site.tmp.path() / "next.json", "\"two\"");
         fs::rename(site.tmp.path() / "next.json", file);
       },
       "\"two\""},
      {"its modification time set to a second ago", [&] { setModified(file, now - 1); }, "\"two\""},
      {"rewritten with a modification time of a day ago, as tar and rsync leave it",
       [&] {
         writeFile(file, "\"six\"");
         setModified(file, now - 24 * 3600);
       },
       "\"six\""},
  };
  for (const auto& step : steps) {
    step.apply();
    watch.opensOf("doc.json");
    for (int i = 0; i < 3; ++i) {
      const auto r = site.get("/doc.json");
      EXPECT_EQ(bodyOf(r), step.body) << step.change << ": " << r;
      EXPECT_EQ(watch.opensOf("doc.json"), 1) << step.change << ", request " << i << ": answered from memory";
    }
  }
}

// "//a/b" names <root>/a/b, as "/a/b" does: the answer, and what decides whether a kept answer
// is still current, both come from beneath the root, never from the absolute path /a/b.
TEST(SiteServeCache, AnswersADoubleSlashPathFromBeneathTheRoot) {
  ServedFolder site;
  ASSERT_TRUE(site.server->port()) << site.server->output();
  const fs::path outside = site.tmp.path() / "outside/a.txt";
  writeFile(outside, "outside");  // as long as the files beneath the root
  const fs::path inside = site.root / outside.relative_path();
  const std::string target = "/" + outside.string();
  for (const char* body : {"inside1", "inside2"}) {
    writeFile(inside, body);
    for (int i = 0; i < 2; ++i) {
      const auto r = site.get(target);
      EXPECT_EQ(statusOf(r), 200) << target << ": " << r;
      EXPECT_EQ(bodyOf(r), body) << target << ", request " << i;
    }
  }
}

// A file left alone for longer than that is answered from memory: keeping answers still pays.
// No test can age a file of its own without waiting, so this serves a folder of the system's.
TEST(SiteServeCache, AnswersASettledFileFromMemory) {
  const fs::path folder = "/usr/share/common-licenses";
  const std::string name = "GPL-3";
  struct stat st {};
  if (::stat((folder / name).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_ctime > std::time(nullptr) - 60)
    GTEST_SKIP() << "no settled " << (folder / name);
  SiteProcess server({kSite, "serve", "--root", folder.string(), "--port", "0"});
  ASSERT_TRUE(server.port()) << server.output();
  OpenWatch watch(folder);
  const std::string expected = vork::testing::readFile(folder / name);
  for (int i = 0; i < 3; ++i) {
    const auto r = rawHttp(*server.port(), "GET", "/" + name);
    EXPECT_EQ(bodyOf(r), expected) << "request " << i;
    EXPECT_EQ(watch.opensOf(name), i == 0 ? 1 : 0) << "request " << i;
  }
  // The kept answer is the file's, and "/GPL-3/" asks for a folder of that name.
  EXPECT_EQ(statusOf(rawHttp(*server.port(), "GET", "/" + name + "/")), 404);
}

}  // namespace
