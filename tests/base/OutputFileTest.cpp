// What --output does with whatever stands at the name it is given: a regular file is replaced
// atomically, a device, a FIFO that is read or a descriptor is written into, and nothing is ever
// put in the place of something that is not a regular file.
#include "base/OutputFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "TempDir.h"
#include "base/AtomicFile.h"
#include "base/UniqueFd.h"

namespace {

namespace fs = std::filesystem;
using vork::UniqueFd;
using vork::writeOutputFile;
using vork::testing::readFile;
using vork::testing::TempDir;
using vork::testing::writeFile;

std::string drain(int fd) {
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

bool isCharDevice(const fs::path& p) { return fs::is_character_file(fs::symlink_status(p)); }

TEST(OutputFile, ALinkToARegularFileStaysALinkAndTheFileIsReplaced) {
  const TempDir dir;
  writeFile(dir.path() / "real.ics", "old");
  fs::create_symlink("real.ics", dir.path() / "link.ics");
  fs::create_symlink("made.ics", dir.path() / "dangling.ics");
  ASSERT_TRUE(writeOutputFile(dir.path() / "link.ics", "new"));
  ASSERT_TRUE(writeOutputFile(dir.path() / "dangling.ics", "made"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.ics"));
  EXPECT_EQ(readFile(dir.path() / "real.ics"), "new");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling.ics"));
  EXPECT_EQ(readFile(dir.path() / "made.ics"), "made");
}

TEST(OutputFile, AFifoThatIsReadIsWrittenIntoAndOneThatIsNotIsRefused) {
  const TempDir dir;
  const fs::path fifo = dir.path() / "cards";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  // Nobody reads: refused at once, not waited for.
  const auto unread = writeOutputFile(fifo, "png");
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error().message(), "cannot write " + fifo.string() + ": nobody reads from it");
  EXPECT_TRUE(fs::is_fifo(fifo));

  const UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader);
  const auto written = writeOutputFile(fifo, "png");
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(drain(reader.get()), "png");
  EXPECT_TRUE(fs::is_fifo(fifo)) << "still the FIFO";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no file beside it";
}

// /dev/stdout, /dev/fd/N and a link to one of them: the process's own descriptor, at its offset.
TEST(OutputFile, ALinkToOneOfOurDescriptorsWritesToThatDescriptor) {
  const TempDir dir;
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
  const UniqueFd readEnd(ends[0]);
  const UniqueFd writeEnd(ends[1]);
  const std::string fd = std::to_string(writeEnd.get());
  fs::create_symlink("/proc/self/fd/" + fd, dir.path() / "out.png");
  for (const fs::path& path : {fs::path("/proc/self/fd/" + fd), fs::path("/dev/fd/" + fd), dir.path() / "out.png"}) {
    const auto written = writeOutputFile(path, "bytes");
    ASSERT_TRUE(written) << path << ": " << written.error().message();
    EXPECT_EQ(drain(readEnd.get()), "bytes") << path;
  }
  EXPECT_TRUE(fs::is_symlink(dir.path() / "out.png"));
}

TEST(OutputFile, FoldersSocketsAndBlockDevicesAreRefused) {
  const TempDir dir;
  const fs::path socketPath = dir.path() / "socket";
  const UniqueFd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socketPath.string().copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  fs::create_directory(dir.path() / "folder");
  struct {
    fs::path path;
    const char* why;
  } cases[] = {{dir.path() / "folder", "it is a folder"}, {socketPath, "it is a socket"}};
  for (const auto& c : cases) {
    const auto written = writeOutputFile(c.path, "x");
    ASSERT_FALSE(written) << c.path;
    EXPECT_EQ(written.error().why, c.why) << c.path;
  }
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
  EXPECT_TRUE(fs::is_socket(socketPath));
}

// As root, where a mistaken --output /dev/null once replaced the machine's /dev/null: device
// nodes of the test's own, in its scratch folder.
TEST(OutputFile, ACharacterDeviceIsWrittenIntoAndABlockDeviceIsNot) {
  if (::geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
  const TempDir dir;
  const fs::path null = dir.path() / "null";
  const fs::path disk = dir.path() / "loop";
  ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
  ASSERT_EQ(::mknod(disk.c_str(), S_IFBLK | 0600, ::makedev(7, 0)), 0);
  const auto written = writeOutputFile(null, "card");
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_TRUE(isCharDevice(null));
  const auto refused = writeOutputFile(disk, "card");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().why, "it is a block device");
  EXPECT_TRUE(fs::is_block_file(fs::symlink_status(disk)));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// The atomic writer of the programs' own files replaces regular files only.
TEST(AtomicFile, ReplacesNothingButARegularFile) {
  const TempDir dir;
  const fs::path fifo = dir.path() / "crew";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto written = vork::writeFileAtomically(fifo, "甲班\n");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "cannot write " + fifo.string() + ": it is not a regular file");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
