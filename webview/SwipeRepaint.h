#pragma once

#include <webkit/webkit.h>

namespace vork::webview {

// Keeps history swipes working after the first one. When a swipe's navigation is over, WebKit
// asks the web process for a repaint and goes on taking every scroll event for the swipe (the
// page gets none, and no new swipe starts) until that repaint has come back. Without
// accelerated compositing the answer waits for the page's next paint, which on a page that does
// not change never comes: one swipe went back, and nothing after it did. So the start of every
// touchpad gesture, and a wheel step now and then, first has the page painted again, unchanged;
// the gesture then finds WebKit ready after its first few events. Only the view's own widget is
// touched.
void repaintOnScrollInput(WebKitWebView* view);

}  // namespace vork::webview
