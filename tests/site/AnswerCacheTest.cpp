// The server's kept answers, as a type: what it counts, and when a read may be kept at all.
#include "site/AnswerCache.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <functional>

#include "TempDir.h"
#include "base/UniqueFd.h"
#include "site/FileStamp.h"

namespace {

namespace fs = std::filesystem;
using vork::site::AnswerCache;
using vork::site::FileRead;
using vork::site::FileStamp;

FileStamp stamp(ino_t inode, off_t size) { return FileStamp{1, inode, size, {100, 0}, {100, 0}}; }

// The count follows every way an answer comes and goes: kept, replaced, found stale.
TEST(AnswerCache, CountsTheBytesOfTheAnswersItHolds) {
  AnswerCache<int> cache(100, 1000);
  const auto answer = std::make_shared<int>(0);
  const struct {
    const char* step;
    std::function<void()> apply;
    std::size_t entries;
    std::size_t bytes;
  } steps[] = {
      {"a kept", [&] { cache.store("a", stamp(1, 100), answer); }, 1, 100},
      {"b kept", [&] { cache.store("b", stamp(2, 50), answer); }, 2, 150},
      {"a replaced by a shorter file", [&] { cache.store("a", stamp(3, 30), answer); }, 2, 80},
      {"a found current", [&] { EXPECT_TRUE(cache.find("a", [] { return std::optional(stamp(3, 30)); })); }, 2, 80},
      {"b found changed", [&] { EXPECT_FALSE(cache.find("b", [] { return std::optional(stamp(2, 51)); })); }, 1, 30},
      {"a found gone", [&] { EXPECT_FALSE(cache.find("a", [] { return std::optional<FileStamp>(); })); }, 0, 0},
  };
  for (const auto& step : steps) {
    step.apply();
    EXPECT_EQ(cache.entries(), step.entries) << step.step;
    EXPECT_EQ(cache.bytes(), step.bytes) << step.step;
  }
}

// A file kept again and again (each time it settles after a change) never fills the cache.
TEST(AnswerCache, KeepingOneFileAgainNeverStartsOver) {
  AnswerCache<int> cache(10, 100);
  cache.store("b", stamp(2, 30), std::make_shared<int>(2));
  for (ino_t inode = 10; inode < 20; ++inode) cache.store("a", stamp(inode, 60), std::make_shared<int>(1));
  EXPECT_TRUE(cache.find("b", [] { return std::optional(stamp(2, 30)); })) << "the cache started over";
  EXPECT_EQ(cache.bytes(), 90u);
}

// Whatever the path, the stat is of a file beneath the folder, or of nothing.
TEST(FileStamp, LooksOnlyBeneathTheFolder) {
  vork::testing::TempDir tmp;
  vork::testing::writeFile(tmp.path() / "site/a.txt", "a");
  vork::testing::writeFile(tmp.path() / "outside.txt", "outside");
  const vork::UniqueFd root(::open((tmp.path() / "site").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(root);
  EXPECT_EQ(vork::site::stampBeneath(root.get(), "a.txt").value_or(FileStamp{}).size, 1);
  const std::string outsideFromRoot[] = {
      (tmp.path() / "outside.txt").string(),  // absolute: openat-style calls ignore the folder
      "../outside.txt",                       // climbing
      "a.txt/../../outside.txt",              // climbing further in
      "",                                     // the folder itself
  };
  for (const auto& relative : outsideFromRoot) EXPECT_FALSE(vork::site::stampBeneath(root.get(), relative)) << relative;
}

// A read is kept only when it is every byte of a file left alone since two seconds before the read.
TEST(FileStamp, ProvesWholeOnlyASettledUnchangedRead) {
  const timespec start{1000, 500};
  const FileStamp settled{1, 7, 5, {990, 0}, {990, 0}};
  auto with = [&](timespec modified, timespec changed) { return FileStamp{1, 7, 5, modified, changed}; };
  const struct {
    const char* read;
    FileRead stamps;
    std::size_t bytes;
    bool whole;
  } cases[] = {
      {"settled and unchanged", {settled, settled}, 5, true},
      {"changed exactly two seconds before", {with({998, 500}, {998, 500}), with({998, 500}, {998, 500})}, 5, true},
      {"changed while read", {settled, with({1000, 900}, {1000, 900})}, 5, false},
      {"short", {settled, settled}, 4, false},
      {"inode changed a second before", {with({990, 0}, {999, 0}), with({990, 0}, {999, 0})}, 5, false},
      {"bytes changed a second before", {with({999, 0}, {990, 0}), with({999, 0}, {990, 0})}, 5, false},
      {"changed just under two seconds before", {with({998, 501}, {998, 501}), with({998, 501}, {998, 501})}, 5, false},
      {"dated in the future", {with({5000, 0}, {990, 0}), with({5000, 0}, {990, 0})}, 5, false},
  };
  for (const auto& c : cases) EXPECT_EQ(vork::site::provenWhole(c.stamps, c.bytes, start), c.whole) << c.read;
}

}  // namespace
