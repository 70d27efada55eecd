// The desktop card's scale: on X11 read from the resource database as desktops write it, on
// Wayland told in 120ths by a compositor that scales by fractions.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "host/cards/desktop/CardScale.h"

namespace {

using vork::host::clampFractionalScale;
using vork::host::pixelsAt;
using vork::host::scaleForDpi;
using vork::host::xftDpi;

TEST(CardScale, ReadsXftDpiFromTheResourceDatabase) {
  const struct {
    const char* resources;
    std::optional<double> dpi;
  } cases[] = {
      {"Xft.dpi:\t96\n", 96},                                        // as xrdb writes it
      {"Xcursor.size:\t24\nXft.dpi:\t192\nXft.hinting:\t1\n", 192},  // among other resources
      {"Xft.dpi: 144", 144},                                         // last line, no newline
      {"Xft.dpi:\t120.5\n", 120.5},                                  // fractional, as KDE may set it
      {"", std::nullopt},                                            // no database at all
      {"Xft.dpix:\t96\n", std::nullopt},                             // another resource
      {"*dpi:\t96\n", std::nullopt},                                 // a pattern, not Xft's own
      {"Xft.dpi:\tninety\n", std::nullopt},                          // not a number
      {"Xft.dpi:\t-96\n", std::nullopt},                             // not a dpi
  };
  for (const auto& c : cases) EXPECT_EQ(xftDpi(c.resources), c.dpi) << c.resources;
}

TEST(CardScale, RoundsTheDpiToTheRenderersScales) {
  const struct {
    std::optional<double> dpi;
    int scale;
  } cases[] = {
      {std::nullopt, 1},  // unset: X11's 96
      {96, 1},            // the base
      {120, 1},           // 1.25 draws at 1
      {144, 2},           // 1.5 rounds up
      {192, 2},           // twice the base
      {288, 3},           // three times
      {384, 3},           // 4 is beyond the renderer
      {48, 1},            // below 1 is still 1
  };
  for (const auto& c : cases) EXPECT_EQ(scaleForDpi(c.dpi), c.scale) << c.dpi.value_or(0);
}

TEST(CardScale, SizesABufferAtAFractionalScaleAsTheProtocolRounds) {
  const struct {
    int logical;
    std::uint32_t scale;  // in 120ths
    int pixels;
  } cases[] = {
      {170, 150, 213},  // the small card at 125 %: 212.5, halfway away from zero
      {364, 150, 455},  // the medium one: exact
      {170, 180, 255},  // 150 %
      {170, 210, 298},  // 175 %: 297.5
      {170, 130, 184},  // 108.3 %: 184.17 to the nearest, not up
      {170, 240, 340},  // a whole 2 as a fraction
      {170, 120, 170},  // 1
      {1, 180, 2},      // 1.5: a half, up
  };
  for (const auto& c : cases) EXPECT_EQ(pixelsAt(c.logical, c.scale), c.pixels) << c.logical << " at " << c.scale;
}

TEST(CardScale, KeepsAFractionalScaleWithinTheWholeOnes) {
  const struct {
    std::uint32_t told;
    std::uint32_t kept;
  } cases[] = {
      {150, 150},  // 1.25 as it is
      {360, 360},  // 3, the highest
      {480, 360},  // 4 is beyond the renderer's, as for whole scales
      {90, 120},   // 0.75 draws at 1, shrunk by the compositor
      {0, 120},    // nonsense: 1
  };
  for (const auto& c : cases) EXPECT_EQ(clampFractionalScale(c.told), c.kept) << c.told;
}

}  // namespace
