#include "cardview/Layout.h"

#include <algorithm>
#include <unordered_map>

namespace vork::cardview {
namespace {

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
      case View::Kind::hstack: {
        const bool vertical = v.kind == View::Kind::vstack;
        double along = 0;
        double across = 0;
        for (const View& c : v.children) {
          const Size s = sizeThatFits(c, proposal);
          along += vertical ? s.height : s.width;
          across = std::max(across, vertical ? s.width : s.height);
        }
        if (!v.children.empty()) along += v.spacing * static_cast<double>(v.children.size() - 1);
        return vertical ? Size{across, along} : Size{along, across};
      }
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
      case View::Kind::vstack: {
        double y = r.y;
        for (const View& c : v.children) {
          const Size s = sizeThatFits(c, {r.width, r.height});
          place(c, {r.x + offset(v.horizontal, r.width - s.width), y, s.width, s.height}, out);
          y += s.height + v.spacing;
        }
        return;
      }
      case View::Kind::hstack: {
        double x = r.x;
        for (const View& c : v.children) {
          const Size s = sizeThatFits(c, {r.width, r.height});
          place(c, {x, r.y + offset(v.vertical, r.height - s.height), s.width, s.height}, out);
          x += s.width + v.spacing;
        }
        return;
      }
      case View::Kind::inset: {
        const double l = v.length;
        place(onlyChild(v), {r.x + l, r.y + l, std::max(0.0, r.width - 2 * l), std::max(0.0, r.height - 2 * l)}, out);
        return;
      }
      case View::Kind::frame: {
        const Size s = sizeThatFits(onlyChild(v), {r.width, r.height});
        place(onlyChild(v),
              {r.x + offset(v.alignment.horizontal, r.width - s.width),
               r.y + offset(v.alignment.vertical, r.height - s.height), s.width, s.height},
              out);
        return;
      }
      case View::Kind::background:
        place(onlyChild(v), r, out);
        return;
    }
  }

 private:
  static double offset(HorizontalAlignment a, double room) {
    switch (a) {
      case HorizontalAlignment::leading:
        return 0;
      case HorizontalAlignment::center:
        return room / 2;
      case HorizontalAlignment::trailing:
        return room;
    }
    return 0;
  }
  static double offset(VerticalAlignment a, double room) {
    switch (a) {
      case VerticalAlignment::top:
        return 0;
      case VerticalAlignment::center:
        return room / 2;
      case VerticalAlignment::bottom:
        return room;
    }
    return 0;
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
