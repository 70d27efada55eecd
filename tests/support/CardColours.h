#pragma once

#include "Frame.h"

namespace vork::testing {

// How many pixels of a screen are the card's colours (each channel within a few steps): what a
// tray host shows of the item's icon, read back from the screen. Hosts have drawn pixmaps with red
// and blue swapped; only a host's own drawing shows that the item's bytes are in the order hosts
// read.
struct CardColours {
  int gold = 0;     // the card's gold, #FFD54A: the icon's character, or its ground asking for attention
  int swapped = 0;  // the same with red and blue swapped, #4AD5FF: never, where the bytes are right
  int ground = 0;   // the card's ground, #16182A
};

CardColours cardColoursIn(const Frame& screen);

}  // namespace vork::testing
