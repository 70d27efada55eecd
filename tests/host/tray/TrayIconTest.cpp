#include "host/tray/TrayIcon.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace vork::host;
using vork::widget::Crew;
using vork::widget::crewText;

// The pixel at (x, y) of a pixmap as its four bytes, A R G B.
std::array<int, 4> pixel(const TrayPixmap& p, int x, int y) {
  const std::size_t at =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)) * 4;
  return {p.argb[at], p.argb[at + 1], p.argb[at + 2], p.argb[at + 3]};
}

TEST(TrayIcon, BytesAreARGBInNetworkOrderWithStraightAlpha) {
  const struct {
    std::uint32_t word;  // Cairo's premultiplied 0xAARRGGBB
    std::array<int, 4> bytes;
  } cases[] = {
      {0xFF16182A, {0xFF, 0x16, 0x18, 0x2A}},  // the card's ground, opaque
      {0x80400020, {0x80, 0x80, 0x00, 0x40}},  // half covered: colours divided by alpha
      {0x00000000, {0x00, 0x00, 0x00, 0x00}},  // nothing
  };
  for (const auto& c : cases) {
    const vork::cardview::Bitmap one{1, 1, {c.word}};
    EXPECT_EQ(pixel(networkOrderPixmap(one), 0, 0), c.bytes) << std::hex << c.word;
  }
}

TEST(TrayIcon, EveryCrewAtEverySizeInTheCardsColours) {
  const vork::cardview::Renderer renderer;
  std::vector<std::vector<TrayPixmap>> crews;
  for (const Crew crew : vork::widget::kCrews) {
    const auto icon = trayPixmaps(renderer, crew);
    ASSERT_EQ(icon.size(), std::size(kTrayIconSizes));
    for (std::size_t i = 0; i < icon.size(); ++i) {
      const TrayPixmap& p = icon[i];
      const int size = kTrayIconSizes[i];
      ASSERT_EQ(p.width, size);
      ASSERT_EQ(p.height, size);
      ASSERT_EQ(p.argb.size(), static_cast<std::size_t>(size * size * 4));
      // The card's ground (#16182A) in the corner, its gold (#FFD54A) in the character's strokes.
      EXPECT_EQ(pixel(p, 0, 0), (std::array<int, 4>{0xFF, 0x16, 0x18, 0x2A})) << crewText(crew) << ' ' << size;
      int gold = 0;
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
          if (pixel(p, x, y) == std::array<int, 4>{0xFF, 0xFF, 0xD5, 0x4A}) ++gold;
      EXPECT_GT(gold, size / 4) << crewText(crew) << ' ' << size;
    }
    crews.push_back(icon);
  }
  EXPECT_NE(crews[0], crews[1]);
  EXPECT_NE(crews[1], crews[2]);
}

// Plasma and Xfce show NeedsAttention only by showing the attention icon instead of the icon: it is
// the same character at the same sizes, dark on the card's gold, never the icon itself.
TEST(TrayIcon, TheAttentionIconSwapsTheCardsColours) {
  const vork::cardview::Renderer renderer;
  for (const Crew crew : vork::widget::kCrews) {
    const auto plain = trayPixmaps(renderer, crew);
    const auto attention = trayPixmaps(renderer, crew, TrayIconKind::attention);
    ASSERT_EQ(attention.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
      const TrayPixmap& p = attention[i];
      const int size = kTrayIconSizes[i];
      ASSERT_EQ(p.width, size);
      ASSERT_EQ(p.argb.size(), plain[i].argb.size());
      EXPECT_NE(p, plain[i]) << crewText(crew) << ' ' << size;
      EXPECT_EQ(pixel(p, 0, 0), (std::array<int, 4>{0xFF, 0xFF, 0xD5, 0x4A}))
          << crewText(crew) << ' ' << size;  // gold ground
      int dark = 0;
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
          if (pixel(p, x, y) == std::array<int, 4>{0xFF, 0x16, 0x18, 0x2A}) ++dark;
      EXPECT_GT(dark, size / 4) << crewText(crew) << ' ' << size;
    }
  }
}

}  // namespace
