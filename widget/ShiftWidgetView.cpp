#include "widget/ShiftWidgetView.h"

#include <utility>
#include <vector>

using namespace vork::cardview;

ShiftWidgetView::ShiftWidgetView(ShiftEntry e) : entry(std::move(e)) {}

View ShiftWidgetView::body() const {
  std::vector<View> lines;
  lines.push_back(hstack(VerticalAlignment::center, kRowGap,
                         {text(entry.week, Font::system(15, Weight::bold), gold),
                          text(entry.solar, Font::system(13, Weight::regular), sub)}));
  // Emptiness alone decides: a label of blanks still gets its line.
  if (!entry.lunar.empty()) lines.push_back(text(entry.lunar, Font::system(13, Weight::regular), sub));
  lines.push_back(text(entry.shift, Font::system(24, Weight::bold), gold));
  // Inset inside the frame inside the background: the block sits against the leading edge,
  // centred vertically, and the colour covers the margins too.
  return vstack(HorizontalAlignment::leading, kLineGap, std::move(lines))
      .padding(kInset)
      .frame(infinity, infinity, Alignment::leading())
      .background(bg);
}
