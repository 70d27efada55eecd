/*
 * Reads an X screen's pixels into a Frame and blocks until they satisfy a caller's predicate. The
 * constructor sets up a damage object on the root window, whose events wake the wait loop. Each
 * round clears the damage, reads the whole root window into last_, tests it, then sleeps on the
 * connection until a damage event or the deadline.
 */
#include "XScreen.h"

#include <poll.h>

#include <stdexcept>

// Last: Xlib's macros would clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

namespace vork::testing {
namespace {

using Clock = std::chrono::steady_clock;

struct ImageDeleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

}  // namespace

XScreen::XScreen(const std::string& display) : display_(XOpenDisplay(display.c_str()), XCloseDisplay) {
  if (!display_) throw std::runtime_error("cannot open X display " + display);
  int errorBase = 0;
  if (!XDamageQueryExtension(display_.get(), &damageEvent_, &errorBase))
    throw std::runtime_error("the X server has no DAMAGE extension");
  int major = 1;
  // A client announces the DAMAGE version it speaks before using the extension's other requests.
  int minor = 1;
  XDamageQueryVersion(display_.get(), &major, &minor);
  // One event each time the damage goes from none to some; waitFor takes it all away before each
  // read, so that what is drawn after a read always tells.
  damage_ = XDamageCreate(display_.get(), XDefaultRootWindow(display_.get()), XDamageReportNonEmpty);
  // The round trip ensures that the server has handled the creation before the constructor
  // returns.
  XSync(display_.get(), False);
}

XScreen::~XScreen() {
  if (damage_ != 0) XDamageDestroy(display_.get(), damage_);
}

Frame XScreen::read() const {
  Display* dpy = display_.get();
  const Window root = XDefaultRootWindow(dpy);
  XWindowAttributes attributes{};
  XGetWindowAttributes(dpy, root, &attributes);
  const std::unique_ptr<XImage, ImageDeleter> image(XGetImage(dpy, root, 0, 0, static_cast<unsigned>(attributes.width),
                                                              static_cast<unsigned>(attributes.height), AllPlanes,
                                                              ZPixmap));
  if (!image) throw std::runtime_error("cannot read the root window");
  // With these masks a pixel value is already 0xRRGGBB: red 0x12, green 0x34 and blue 0x56 read as
  // 0x123456.
  if (image->red_mask != 0xFF0000 || image->green_mask != 0xFF00 || image->blue_mask != 0xFF)
    throw std::runtime_error("the root window's pixels are not 8 bits a channel");
  Frame f{attributes.width, attributes.height, {}};
  f.rgb.reserve(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height));
  // Row by row, so pixel (x, y) lands at index y * width + x.
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      f.rgb.push_back(static_cast<std::uint32_t>(XGetPixel(image.get(), x, y) & 0xFFFFFF));
  return f;
}

// The limit is checked only before sleeping, so even a zero limit gets one read.
bool XScreen::waitFor(const std::function<bool(const Frame&)>& holds, std::chrono::milliseconds limit) {
  Display* dpy = display_.get();
  const auto deadline = Clock::now() + limit;
  for (;;) {
    XDamageSubtract(dpy, damage_, 0, 0);
    XSync(dpy, False);
    last_ = read();
    if (holds(last_)) return true;
    // Until something is drawn: the damage event, and none other, ends the wait.
    for (bool drawn = false; !drawn;) {
      // Xlib may already hold events in its own queue, which poll on the socket would not see, so
      // the queue is emptied first.
      while (!drawn && XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        drawn = event.type == damageEvent_ + XDamageNotify;
      }
      if (drawn) break;
      // Rounded up, so that 0.4 ms left sleeps for 1 ms instead of counting as expired.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd p{ConnectionNumber(dpy), POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    }
  }
}

}  // namespace vork::testing
