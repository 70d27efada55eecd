#include "host/tray/popup/PopupPainter.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <cstdint>

#include "base/Geometry.h"
#include "base/Handles.h"
#include "cardview/Renderer.h"

namespace vork::host {
namespace {

// An opaque colour from its hex triplet, exact in 8 bits a channel.
constexpr Color hex(std::uint32_t rgb) {
  return {(rgb >> 16 & 0xff) / 255.0, (rgb >> 8 & 0xff) / 255.0, (rgb & 0xff) / 255.0, 1.0};
}

// The card's own colours (widget/ShiftWidgetView.h), and a few between them for the popup's parts.
constexpr Color kGround = hex(0x16182a);
constexpr Color kGold = hex(0xffd54a);  // the ✓
constexpr Color kText = hex(0xebedf5);  // a label that can be chosen
constexpr Color kGrey = hex(0x99a1b8);  // a heading: the card's date grey
constexpr Color kDim = hex(0x666b80);   // a disabled item
constexpr Color kLit = hex(0x2e3352);   // the row under the pointer
constexpr Color kLine = hex(0x434766);  // the border and the separators

void setSource(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

}  // namespace

struct PopupPainter::Impl {
  int scale = 1;
  Ref<PangoContext> context;
  Unique<PangoFontDescription> font;
  Unique<PangoFontDescription> bold;

  Ref<PangoLayout> layoutOf(const std::string& text, const PangoFontDescription* face) const {
    auto layout = Ref<PangoLayout>::adopt(pango_layout_new(context.get()));
    pango_layout_set_font_description(layout.get(), face);
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    return layout;
  }
};

PopupPainter::PopupPainter(int scale) : impl_(std::make_unique<Impl>()) {
  impl_->scale = scale;
  impl_->context = Ref<PangoContext>::adopt(pango_font_map_create_context(pango_cairo_font_map_get_default()));
  // Under LANG=C fontconfig would pick whichever CJK face comes first for Han characters.
  pango_context_set_language(impl_->context.get(), pango_language_from_string("zh-cn"));
  impl_->font = adoptUnique(pango_font_description_new());
  pango_font_description_set_family_static(impl_->font.get(), cardview::Renderer::kSystemFamily);
  pango_font_description_set_absolute_size(impl_->font.get(), PopupMetrics::kFontPixels * scale * PANGO_SCALE);
  impl_->bold = adoptUnique(pango_font_description_copy(impl_->font.get()));
  pango_font_description_set_weight(impl_->bold.get(), PANGO_WEIGHT_BOLD);
}

PopupPainter::~PopupPainter() = default;

int PopupPainter::labelWidth(const std::string& label) const {
  // Headings are bold, and so a little wider: measured bold, every label has its room.
  PangoRectangle logical{};
  pango_layout_get_pixel_extents(impl_->layoutOf(label, impl_->bold.get()).get(), nullptr, &logical);
  return logical.width;
}

void PopupPainter::paint(cairo_t* cr, const PopupLayout& layout, const std::vector<PopupItem>& items,
                         std::optional<std::size_t> lit) const {
  const double s = layout.scale;
  setSource(cr, kGround);
  cairo_paint(cr);
  setSource(cr, kLine);
  cairo_set_line_width(cr, s);
  cairo_rectangle(cr, s / 2, s / 2, layout.width - s, layout.height - s);
  cairo_stroke(cr);

  const int labelRoom = layout.width - layout.labelX - PopupMetrics::kPad * layout.scale;
  for (std::size_t i = 0; i < items.size() && i < layout.rows.size(); ++i) {
    const PopupItem& item = items[i];
    const PopupBox& row = layout.rows[i];
    if (item.kind == PopupKind::separator) {
      setSource(cr, kLine);
      const double middle = row.y + std::floor(row.height / 2.0) + s / 2;
      cairo_move_to(cr, row.x + 6 * s, middle);
      cairo_line_to(cr, row.x + row.width - 6 * s, middle);
      cairo_stroke(cr);
      continue;
    }
    if (lit && *lit == i) {
      setSource(cr, kLit);
      cairo_rectangle(cr, row.x, row.y, row.width, row.height);
      cairo_fill(cr);
    }
    const bool isHeading = item.kind == PopupKind::heading;
    auto label = impl_->layoutOf(item.label, isHeading ? impl_->bold.get() : impl_->font.get());
    pango_layout_set_width(label.get(), labelRoom * PANGO_SCALE);
    pango_layout_set_ellipsize(label.get(), PANGO_ELLIPSIZE_END);
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(label.get(), nullptr, &logical);
    setSource(cr, isHeading ? kGrey : item.enabled ? kText : kDim);
    cairo_move_to(cr, layout.labelX, row.y + (row.height - logical.height) / 2.0);
    pango_cairo_show_layout(cr, label.get());

    if (item.checked && (item.kind == PopupKind::check || item.kind == PopupKind::radio)) {
      // A ✓ of two strokes rather than a glyph: the same mark in every font, solid enough to see
      // at a glance.
      const PopupBox& box = layout.marks[i];
      const double cx = box.x + box.width / 2.0;
      const double cy = box.y + box.height / 2.0;
      setSource(cr, item.enabled ? kGold : kDim);
      cairo_save(cr);
      cairo_set_line_width(cr, 2.2 * s);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_move_to(cr, cx - 5.5 * s, cy + 0.5 * s);
      cairo_line_to(cr, cx - 1.5 * s, cy + 4.5 * s);
      cairo_line_to(cr, cx + 6 * s, cy - 5 * s);
      cairo_stroke(cr);
      cairo_restore(cr);
    }
  }
}

}  // namespace vork::host
