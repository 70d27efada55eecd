#pragma once

#include <concepts>

namespace vork::timeline {

// A widget declaration: built without arguments, it describes itself through body().
template <class W>
concept Widget = std::default_initializable<W> && requires(const W w) {
  w.body();
};

// The widget's entry point: creates the widget, reads its configuration and hands control to
// the host, which answers requests until it is done; its status is the process's.
template <Widget W, class Host>
requires std::invocable<Host, decltype(W{}.body()), int, char**>
int widgetMain(Host&& host, int argc, char** argv) {
  const W widget{};
  return host(widget.body(), argc, argv);
}

}  // namespace vork::timeline
