#include "cardview/PngFile.h"

#include <gtest/gtest.h>

namespace {

using namespace vork::cardview;

TEST(PngFile, EncodesSizeAndSignature) {
  Bitmap b{3, 2, std::vector<std::uint32_t>(6, opaque(1, 2, 3))};
  const auto png = encodePng(b);
  ASSERT_TRUE(png);
  ASSERT_GT(png->size(), 24u);
  EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png->substr(16, 8), std::string("\0\0\0\x03\0\0\0\x02", 8));  // IHDR width, height
}

// What Cairo cannot encode is reported, never handed on as a picture.
TEST(PngFile, AnEncodingCairoRefusesIsNoPicture) {
  EXPECT_FALSE(encodePng(Bitmap{0, 0, {}}));
  EXPECT_FALSE(encodePng(Bitmap{-1, 2, {}}));
}

}  // namespace
