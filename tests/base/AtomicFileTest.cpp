#include "base/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>

#include "Subprocess.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using vork::NewFileMode;
using vork::writeFileAtomically;
using vork::testing::readFile;
using vork::testing::TempDir;

std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(AtomicFile, ReplacesTheWholeFile) {
  TempDir dir;
  const fs::path file = dir.path() / "card.png";
  ASSERT_TRUE(writeFileAtomically(file, "old contents"));
  ASSERT_TRUE(writeFileAtomically(file, "new"));
  EXPECT_EQ(readFile(file), "new");
  EXPECT_EQ(entries(dir.path()), 1u) << "no temporary file is left beside it";
}

// The umask of this process for as long as the object lives.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// The file's permission bits in octal ("0644"), as people read them.
std::string modeOf(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return "none";
  char text[8];
  std::snprintf(text, sizeof text, "%04o", st.st_mode & 07777);
  return text;
}

// A new file gets what any program's new file gets (or 0600 for private state); a file that is
// there keeps the mode its user gave it.
TEST(AtomicFile, NewFilesFollowTheUmaskAndExistingFilesKeepTheirMode) {
  const struct {
    std::optional<mode_t> existing;
    mode_t umask;
    NewFileMode mode;
    const char* expected;
  } cases[] = {
      {std::nullopt, 022, NewFileMode::ordinary, "0644"},
      {std::nullopt, 002, NewFileMode::ordinary, "0664"},
      {std::nullopt, 077, NewFileMode::ordinary, "0600"},
      {std::nullopt, 022, NewFileMode::ownerOnly, "0600"},
      {std::nullopt, 027, NewFileMode::ownerOnly, "0600"},
      {0600, 022, NewFileMode::ordinary, "0600"},  // a feed the user made private stays private
      {0640, 077, NewFileMode::ordinary, "0640"},
      {0644, 022, NewFileMode::ownerOnly, "0644"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path file = dir.path() / "vork.ics";
    if (c.existing) {
      vork::testing::writeFile(file, "old");
      ASSERT_EQ(::chmod(file.c_str(), *c.existing), 0);
    }
    {
      const ScopedUmask mask(c.umask);
      ASSERT_TRUE(writeFileAtomically(file, "new", c.mode));
    }
    EXPECT_EQ(readFile(file), "new");
    EXPECT_EQ(modeOf(file), c.expected) << std::oct << "existing " << c.existing.value_or(0) << ", umask " << c.umask
                                        << ", owner only " << (c.mode == NewFileMode::ownerOnly);
  }
}

TEST(AtomicFile, FailureSaysWhyAndLeavesEverythingAsItWas) {
  TempDir dir;
  const auto missingFolder = writeFileAtomically(dir.path() / "no-such-folder" / "card.png", "x");
  ASSERT_FALSE(missingFolder);
  EXPECT_NE(missingFolder.error().message().find("no-such-folder"), std::string::npos)
      << missingFolder.error().message();

  // rename cannot replace a folder: an error, the folder untouched, no stray file.
  const fs::path blocked = dir.path() / "blocked";
  fs::create_directory(blocked);
  const auto ontoAFolder = writeFileAtomically(blocked, "x");
  ASSERT_FALSE(ontoAFolder);
  EXPECT_NE(ontoAFolder.error().message().find("blocked"), std::string::npos) << ontoAFolder.error().message();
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
  // LeakSanitizer cannot work under ptrace: a sanitized probe leaves leaks to the other tests.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const auto r =
      vork::testing::runProcess({"/usr/bin/strace", "-f", "-o", trace.string(), "-e",
                                 "trace=openat,fsync,rename,renameat,renameat2", ATOMIC_WRITE_PROBE, file.string()},
                                {.setEnv = {std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"}});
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
