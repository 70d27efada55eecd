#include "cardview/PngFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace vork::cardview;
namespace fs = std::filesystem;

fs::path scratch(const char* name) {
  const fs::path dir = fs::path(::testing::TempDir()) / "vork-png-test" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PngFile, EncodesSizeAndSignature) {
  Bitmap b{3, 2, std::vector<std::uint32_t>(6, opaque(1, 2, 3))};
  const std::string png = encodePng(b);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x03\0\0\0\x02", 8));  // IHDR width, height
}

TEST(PngFile, ReplacesTheFileWholeAndLeavesNothingBeside) {
  const fs::path dir = scratch("replace");
  const fs::path file = dir / "card.png";
  ASSERT_FALSE(writeFileAtomically(file, "old contents"));
  ASSERT_FALSE(writeFileAtomically(file, "new"));
  EXPECT_EQ(readAll(file), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::others_read, fs::perms::others_read);
}

TEST(PngFile, FailureSaysWhyAndLeavesNothing) {
  const fs::path dir = scratch("fail");
  const auto missingFolder = writeFileAtomically(dir / "no-such-folder" / "card.png", "x");
  ASSERT_TRUE(missingFolder);
  EXPECT_NE(missingFolder->find("no-such-folder"), std::string::npos) << *missingFolder;
  fs::create_directory(dir / "taken");
  const auto ontoAFolder = writeFileAtomically(dir / "taken", "x");  // rename cannot replace a folder
  ASSERT_TRUE(ontoAFolder);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

}  // namespace
