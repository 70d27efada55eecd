#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "cardview/View.h"

namespace vork::cardview {

// The size a text takes on one line in a font. Injected, so that layout can be checked with
// exact made-up metrics and drawn with the renderer's real ones.
using MeasureText = std::function<Size(const std::string& text, const Font& font)>;

// One node of the tree with its frame.
struct Placed {
  const View* view = nullptr;
  Rect frame;
};

// Every node of `root`, in depth-first order (a parent before its children), with its frame for
// a container of `container` points. The root is centred in the container. Text is not wrapped:
// a label wider than its room runs past it (the card's labels are a few characters long).
// The result points into `root`, which must outlive it.
std::vector<Placed> layout(const View& root, Size container, const MeasureText& measure);

}  // namespace vork::cardview
