// Reading the programs' small files from the user's folders, whatever stands at their names.
#include "base/UserFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using vork::readUserFile;
using vork::testing::TempDir;
using vork::testing::writeFile;

TEST(UserFile, ReadsAFileOrTheOneALinkLeadsTo) {
  const TempDir dir;
  writeFile(dir.path() / "crew", "乙班\n");
  // A relative target is resolved from the link's own folder, so this reaches the file above
  // whatever the working directory is.
  fs::create_symlink("crew", dir.path() / "linked");
  for (const char* name : {"crew", "linked"}) {
    const auto read = readUserFile(dir.path() / name);
    ASSERT_TRUE(read) << read.error().message();
    // Two layers: the result says whether reading failed, the optional inside it whether there was
    // a file at all.
    EXPECT_EQ(read->value_or("<none>"), "乙班\n") << name;
  }
  const auto missing = readUserFile(dir.path() / "missing");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, std::nullopt);
  // Here a parent of the path is a regular file, which the system reports as ENOTDIR rather than
  // ENOENT; both must come back as no file, not as an error.
  const auto underAFile = readUserFile(dir.path() / "crew" / "x");
  ASSERT_TRUE(underAFile);
  EXPECT_EQ(*underAFile, std::nullopt);
}

// A FIFO is refused without waiting for a writer that may never come (the test would hang).
TEST(UserFile, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  const TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir.path() / "folder");
  fs::create_symlink("fifo", dir.path() / "to-fifo");
  for (const char* name : {"fifo", "folder", "to-fifo"}) {
    const auto read = readUserFile(dir.path() / name);
    ASSERT_FALSE(read) << name;
    // The message carries the path that was asked for, so for the link it names to-fifo and not
    // the FIFO behind it.
    EXPECT_EQ(read.error().message(), "cannot read " + (dir.path() / name).string() + ": it is not a regular file");
  }
  const auto device = readUserFile("/dev/zero");  // endless, were it read
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error().why, "it is not a regular file");
}

TEST(UserFile, AFileLargerThanAskedIsRefused) {
  const TempDir dir;
  // The limit is inclusive: 101 bytes pass with a limit of 101 and are refused with 100, with no
  // shortened text handed back.
  writeFile(dir.path() / "big", std::string(101, 'x'));
  EXPECT_TRUE(readUserFile(dir.path() / "big", 101));
  const auto read = readUserFile(dir.path() / "big", 100);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().why, "it is larger than 100 bytes");
}

}  // namespace
