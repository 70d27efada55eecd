#include "cardview/Layout.h"

#include <algorithm>
#include <unordered_map>

namespace vork::cardview {
namespace {

// A stack's main axis: its children follow each other along it and are aligned across it. One
// stack algorithm reads and writes sizes and frames through the axis, so both stacks share it.
enum class Axis { horizontal, vertical };

double mainOf(Axis a, Size s) { return a == Axis::horizontal ? s.width : s.height; }
double crossOf(Axis a, Size s) { return a == Axis::horizontal ? s.height : s.width; }
double mainOrigin(Axis a, const Rect& r) { return a == Axis::horizontal ? r.x : r.y; }
double crossOrigin(Axis a, const Rect& r) { return a == Axis::horizontal ? r.y : r.x; }
Size sizeOf(Axis a, double main, double cross) { return a == Axis::horizontal ? Size{main, cross} : Size{cross, main}; }
Rect frameAt(Axis a, double main, double cross, Size s) {
  return a == Axis::horizontal ? Rect{main, cross, s.width, s.height} : Rect{cross, main, s.width, s.height};
}

// Where a child sits in the room left beside it on one axis.
enum class Edge { start, middle, end };

Edge edgeOf(HorizontalAlignment a) {
  switch (a) {
    case HorizontalAlignment::leading:
      return Edge::start;
    case HorizontalAlignment::center:
      return Edge::middle;
    case HorizontalAlignment::trailing:
      return Edge::end;
  }
  return Edge::start;
}

Edge edgeOf(VerticalAlignment a) {
  switch (a) {
    case VerticalAlignment::top:
      return Edge::start;
    case VerticalAlignment::center:
      return Edge::middle;
    case VerticalAlignment::bottom:
      return Edge::end;
  }
  return Edge::start;
}

double offset(Edge e, double room) {
  switch (e) {
    case Edge::start:
      return 0;
    case Edge::middle:
      return room / 2;
    case Edge::end:
      return room;
  }
  return 0;
}

// A vertical stack aligns its children by `horizontal`, a horizontal one by `vertical`.
Axis axisOf(const View& stack) { return stack.kind == View::Kind::vstack ? Axis::vertical : Axis::horizontal; }
Edge crossEdgeOf(const View& stack) {
  return stack.kind == View::Kind::vstack ? edgeOf(stack.horizontal) : edgeOf(stack.vertical);
}

// The one child of an inset, frame or background; an empty stack when a node was built without.
const View& onlyChild(const View& v) {
  static const View empty = vstack(HorizontalAlignment::center, 0, {});
  return v.children.empty() ? empty : v.children.front();
}

// Measure first, then place: sizes are asked bottom-up for a proposed size, frames handed out
// top-down. One pass of each for a tree of a dozen nodes; measured texts are kept.
class LayoutPass {
 public:
  explicit LayoutPass(const MeasureText& measure) : measure_(measure) {}

  Size sizeThatFits(const View& v, Size proposal) {
    switch (v.kind) {
      case View::Kind::text: {
        auto [it, fresh] = texts_.try_emplace(&v);
        if (fresh) it->second = measure_(v.text, v.font);
        return it->second;
      }
      case View::Kind::vstack:
      case View::Kind::hstack:
        return stackSize(v, axisOf(v), proposal);
      case View::Kind::inset: {
        const double twice = 2 * v.length;
        const Size inner =
            sizeThatFits(onlyChild(v), {std::max(0.0, proposal.width - twice), std::max(0.0, proposal.height - twice)});
        return {inner.width + twice, inner.height + twice};
      }
      case View::Kind::frame: {
        const Size inner = sizeThatFits(onlyChild(v), proposal);
        // A flexible frame grows to the room it is offered, up to its maximum, and never
        // shrinks below its content.
        return {std::max(inner.width, std::min(proposal.width, v.maxWidth)),
                std::max(inner.height, std::min(proposal.height, v.maxHeight))};
      }
      case View::Kind::background:
        return sizeThatFits(onlyChild(v), proposal);
    }
    return {};
  }

  void place(const View& v, Rect r, std::vector<Placed>& out) {
    out.push_back({&v, r});
    switch (v.kind) {
      case View::Kind::text:
        return;
      case View::Kind::vstack:
      case View::Kind::hstack:
        placeStack(v, axisOf(v), r, out);
        return;
      case View::Kind::inset: {
        const double l = v.length;
        place(onlyChild(v), {r.x + l, r.y + l, std::max(0.0, r.width - 2 * l), std::max(0.0, r.height - 2 * l)}, out);
        return;
      }
      case View::Kind::frame: {
        const Size s = sizeThatFits(onlyChild(v), {r.width, r.height});
        place(onlyChild(v),
              {r.x + offset(edgeOf(v.alignment.horizontal), r.width - s.width),
               r.y + offset(edgeOf(v.alignment.vertical), r.height - s.height), s.width, s.height},
              out);
        return;
      }
      case View::Kind::background:
        place(onlyChild(v), r, out);
        return;
    }
  }

 private:
  // The children end to end along `axis`, `spacing` apart; as thick across as the thickest.
  Size stackSize(const View& v, Axis axis, Size proposal) {
    double main = 0;
    double cross = 0;
    for (const View& c : v.children) {
      const Size s = sizeThatFits(c, proposal);
      main += mainOf(axis, s);
      cross = std::max(cross, crossOf(axis, s));
    }
    if (!v.children.empty()) main += v.spacing * static_cast<double>(v.children.size() - 1);
    return sizeOf(axis, main, cross);
  }

  // Each child at its own size from the start of `r` along `axis`, aligned across it.
  void placeStack(const View& v, Axis axis, Rect r, std::vector<Placed>& out) {
    const Edge edge = crossEdgeOf(v);
    double main = mainOrigin(axis, r);
    for (const View& c : v.children) {
      const Size s = sizeThatFits(c, r.size());
      place(c, frameAt(axis, main, crossOrigin(axis, r) + offset(edge, crossOf(axis, r.size()) - crossOf(axis, s)), s),
            out);
      main += mainOf(axis, s) + v.spacing;
    }
  }

  const MeasureText& measure_;
  std::unordered_map<const View*, Size> texts_;
};

}  // namespace

std::vector<Placed> layout(const View& root, Size container, const MeasureText& measure) {
  LayoutPass pass(measure);
  const Size s = pass.sizeThatFits(root, container);
  std::vector<Placed> out;
  pass.place(root, {(container.width - s.width) / 2, (container.height - s.height) / 2, s.width, s.height}, out);
  return out;
}

}  // namespace vork::cardview
