#include "cardview/View.h"

#include <utility>

namespace vork::cardview {

View View::padding(double inset) const {
  View v;
  v.kind = Kind::inset;
  v.length = inset;
  v.children.push_back(*this);
  return v;
}

View View::frame(double maxW, double maxH, Alignment a) const {
  View v;
  v.kind = Kind::frame;
  v.maxWidth = maxW;
  v.maxHeight = maxH;
  v.alignment = a;
  v.children.push_back(*this);
  return v;
}

View View::background(Color fill) const {
  View v;
  v.kind = Kind::background;
  v.color = fill;
  v.children.push_back(*this);
  return v;
}

View text(std::string string, Font font, Color color) {
  View v;
  v.kind = View::Kind::text;
  v.text = std::move(string);
  v.font = font;
  v.color = color;
  return v;
}

View vstack(HorizontalAlignment alignment, double spacing, std::vector<View> children) {
  View v;
  v.kind = View::Kind::vstack;
  v.horizontal = alignment;
  v.spacing = spacing;
  v.children = std::move(children);
  return v;
}

View hstack(VerticalAlignment alignment, double spacing, std::vector<View> children) {
  View v;
  v.kind = View::Kind::hstack;
  v.vertical = alignment;
  v.spacing = spacing;
  v.children = std::move(children);
  return v;
}

}  // namespace vork::cardview
