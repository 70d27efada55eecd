#pragma once

#include <optional>

#include "host/cards/CardPosition.h"

namespace vork::host {

// How far the pointer goes with the button held before a press on a card becomes a drag, in the
// desktop's logical pixels (times the scale in the screen's): GTK's and Xfce's default. A press and
// release that move less (a touchpad tap, a click) are a click, and a click never moves the card.
inline constexpr int kDragThreshold = 8;

// A press on a card, followed until it is a drag or a click. The window manager moves the card once
// it is a drag: handing it the move on the press itself would leave some (xfwm4) moving the card
// with the pointer after a quick click, until the next one.
// A drag that the card follows by moving itself: where no window manager moves it (i3 and other
// tiling managers leave the card alone), and where one never took up the move it was asked for (a
// press, a motion and the release that reach the card together).
struct CardDrag {
  CardPosition pointerFrom;  // where the drag began: the press
  CardPosition cardFrom;     // where the card stood then

  // Where the card goes with the pointer at `pointer`: as far as the pointer went, never past the
  // screen's top or left edge.
  CardPosition cardAt(CardPosition pointer) const;
};

// Where a drag ended that the window manager was handed and whose release reached the card: the
// manager took the pointer, if at all, only after the button was up. xfwm4 takes it for a move it is
// asked for whether or not a button is held, waits for a release that has gone, and reads the
// cancel the card sends as a flag that it looks at only between events: every motion it reads
// before the cancel, and those it reads after it in the same batch, still move the card with the
// pointer, and the end of that move puts the card where the last one took it. The card takes back
// each place that leftover move gives it, until its next press.
class KeptPlace {
 public:
  explicit KeptPlace(CardPosition at) : at_(at) {}
  CardPosition at() const { return at_; }
  // The window manager has put the card at `now`: whether the card asks for its kept place again.
  // Once more for the same place is the leftover move's end after its last motion (the manager
  // drops requests while it moves the card); the same place a third time is the manager keeping
  // the card there whatever it is asked (one that keeps windows clear of a panel): let be.
  bool takesBack(CardPosition now);

 private:
  CardPosition at_;
  std::optional<CardPosition> last_;  // the last place taken back from
  int times_ = 0;                     // how many times in a row
};

class DragGesture {
 public:
  // The primary button went down at `at`.
  void press(CardPosition at) { pressedAt_ = at; }
  // The pointer is at `at` with the button held. Once, when it has just gone more than `threshold`
  // away from the press (in the pixels the positions come in): where the press was, the drag's
  // start, from which the card catches up with the pointer rather than lag behind it (the live
  // card hands the move over from there; the desktop card first moves itself, see CardDrag).
  std::optional<CardPosition> motion(CardPosition at, int threshold);
  // The button went up, or the press was taken away: whatever it was, it is over.
  void release() { pressedAt_.reset(); }

 private:
  std::optional<CardPosition> pressedAt_;
};

}  // namespace vork::host
