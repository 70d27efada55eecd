// The desktop card's scale on X11, read from the resource database as desktops write it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/cards/desktop/CardScale.h"

namespace {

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

}  // namespace
