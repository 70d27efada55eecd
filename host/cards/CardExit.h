#pragma once

// The desktop card's exit statuses beyond 0, 1 (any other failure) and 2 (a usage error): the
// failures that whoever started the card can tell the user how to mend (the tray does, in a
// notification). A status is what a parent has for certain, whatever the card managed to say.
namespace vork::host {

enum class CardExit {
  noDisplay = 3,       // neither a Wayland nor an X display could be opened
  noDesktopLayer = 4,  // a Wayland desktop without a layer for the card, and no X display beside it
};

}  // namespace vork::host
