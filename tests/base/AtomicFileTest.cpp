#include "base/AtomicFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "Subprocess.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using vork::writeFileAtomically;
using vork::testing::readFile;
using vork::testing::TempDir;

std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(AtomicFile, ReplacesTheWholeFileReadableByAll) {
  TempDir dir;
  const fs::path file = dir.path() / "card.png";
  ASSERT_FALSE(writeFileAtomically(file, "old contents"));
  ASSERT_FALSE(writeFileAtomically(file, "new"));
  EXPECT_EQ(readFile(file), "new");
  EXPECT_EQ(entries(dir.path()), 1u) << "no temporary file is left beside it";
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::others_read, fs::perms::others_read);
}

TEST(AtomicFile, FailureSaysWhyAndLeavesEverythingAsItWas) {
  TempDir dir;
  const auto missingFolder = writeFileAtomically(dir.path() / "no-such-folder" / "card.png", "x");
  ASSERT_TRUE(missingFolder);
  EXPECT_NE(missingFolder->find("no-such-folder"), std::string::npos) << *missingFolder;

  // rename cannot replace a folder: an error, the folder untouched, no stray file.
  const fs::path blocked = dir.path() / "blocked";
  fs::create_directory(blocked);
  const auto ontoAFolder = writeFileAtomically(blocked, "x");
  ASSERT_TRUE(ontoAFolder);
  EXPECT_NE(ontoAFolder->find("blocked"), std::string::npos) << *ontoAFolder;
  EXPECT_TRUE(fs::is_directory(blocked));
  EXPECT_EQ(entries(dir.path()), 1u);
}

// The rename is only durable once the folder that holds the name has been flushed: watched with
// strace, the folder must be opened and fsync'ed after the rename, and the file before it.
TEST(AtomicFile, FlushesTheFileBeforeAndTheFolderAfterTheRename) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  TempDir dir;
  const fs::path file = dir.path() / "doc.json";
  const fs::path trace = dir.path() / "trace";
  const auto r =
      vork::testing::runProcess({"/usr/bin/strace", "-f", "-o", trace.string(), "-e",
                                 "trace=openat,fsync,rename,renameat,renameat2", ATOMIC_WRITE_PROBE, file.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = readFile(trace);

  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, std::regex(R"(rename\w*\([^\n]*doc\.json\.tmp-)"))) << log;
  const std::string before = m.prefix().str();
  const std::string after = m.suffix().str();
  EXPECT_TRUE(std::regex_search(before, std::regex(R"(fsync\(\d+\)\s+= 0)"))) << "file flushed before\n" << log;
  std::smatch open;
  ASSERT_TRUE(std::regex_search(
      after, open, std::regex("openat\\([^\\n]*\"" + dir.path().string() + "\"[^\\n]*O_DIRECTORY[^\\n]*= (\\d+)")))
      << "folder opened after the rename\n"
      << log;
  EXPECT_TRUE(std::regex_search(after, std::regex("fsync\\(" + open[1].str() + "\\)\\s+= 0")))
      << "folder flushed after the rename\n"
      << log;
}

}  // namespace
