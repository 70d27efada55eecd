/*
 * Builds the card's tree by value: the free functions make leaves and stacks, and each modifier
 * returns a new node whose only child is a copy of the view it was called on. Modifier order
 * therefore matters: padding then background fills the padded area too, while background then
 * padding leaves the margin unfilled. Each function sets just the fields its kind reads and leaves
 * the rest at their defaults.
 */
#include "cardview/View.h"

#include <utility>

namespace vork::cardview {

View View::padding(double inset) const {
  View v;
  v.kind = Kind::inset;
  v.length = inset;
  // Copies the whole subtree, so the view being wrapped stays unchanged and can be reused.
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

namespace {

// Both stacks are one node; only the kind and the field that aligns their children differ.
View stack(View::Kind kind, double spacing, std::vector<View> children) {
  View v;
  v.kind = kind;
  v.spacing = spacing;
  v.children = std::move(children);
  return v;
}

}  // namespace

View vstack(HorizontalAlignment alignment, double spacing, std::vector<View> children) {
  View v = stack(View::Kind::vstack, spacing, std::move(children));
  v.horizontal = alignment;
  return v;
}

View hstack(VerticalAlignment alignment, double spacing, std::vector<View> children) {
  View v = stack(View::Kind::hstack, spacing, std::move(children));
  v.vertical = alignment;
  return v;
}

}  // namespace vork::cardview
