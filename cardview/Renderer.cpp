#include "cardview/Renderer.h"

#include <cmath>
#include <map>

#include <pango/pangocairo.h>

#include "base/Error.h"
#include "base/Handles.h"
#include "base/OutsideText.h"

namespace vork::cardview {

namespace {

// One point is one user unit: Pango's default of 96 dpi would draw "15" 20 units tall.
constexpr double kPointsPerInch = 72;

Ref<PangoContext> makeContext(PangoFontMap* map) {
  auto context = Ref<PangoContext>::adopt(pango_font_map_create_context(map));
  pango_cairo_context_set_resolution(context.get(), kPointsPerInch);
  // With metric hinting, advances snap to whole device pixels and a label's width changes with
  // the scale; without it the @1x, @2x and @3x cards have the same geometry.
  const auto options = adoptUnique(cairo_font_options_create());
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context.get(), options.get());
  // Under LANG=C fontconfig would pick whichever CJK face comes first for Han characters.
  pango_context_set_language(context.get(), pango_language_from_string("zh-cn"));
  return context;
}

Ref<PangoLayout> makeLayout(PangoContext* context, const std::string& text, const Font& font) {
  auto layout = Ref<PangoLayout>::adopt(pango_layout_new(context));
  const auto description = adoptUnique(pango_font_description_new());
  pango_font_description_set_family_static(description.get(), Renderer::kSystemFamily);
  pango_font_description_set_weight(description.get(),
                                    font.weight == Weight::bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_size(description.get(), static_cast<int>(std::lround(font.size * PANGO_SCALE)));
  pango_layout_set_font_description(layout.get(), description.get());
  // A text node is one line: a line break from outside would make it two and push the card's
  // other labels off their places; a control would draw as a box, and each byte that is no UTF-8
  // as one more, after a warning. Measured and drawn alike, since both lay out through here.
  const std::string shown = sanitized(text, TextUse::plainLine);
  pango_layout_set_text(layout.get(), shown.data(), static_cast<int>(shown.size()));
  return layout;
}

Size logicalSize(PangoLayout* layout) {
  PangoRectangle logical{};
  pango_layout_get_extents(layout, nullptr, &logical);
  return {static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
}

// Points × scale, rounded up. A product that misses a whole number only by floating-point error
// (100 × 1.1 is 110.00000000000001) is that number: a column for a millionth of a pixel would be
// an empty one at the card's edge.
int pixelsAcross(double points, double scale) {
  constexpr double kError = 1e-6;
  return static_cast<int>(std::ceil(points * scale - kError));
}

void setSource(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

}  // namespace

struct Renderer::Impl {
  Ref<PangoFontMap> fontMap;
  Ref<PangoContext> context;  // for measuring
  // One per scale, kept: a fresh context finds no shaped fonts and no rendered glyphs cached
  // for its transformation and costs a warm draw some milliseconds. Keyed by the exact pixels per
  // point, fractional ones included (a display at 125 % asks for 1.25 every time); a card meets a
  // handful of scales in its life, one per display setting.
  std::map<double, Ref<PangoContext>> drawingContexts;
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {
  // The calling thread's own font map (Pango keeps one per thread): renderers on one thread
  // share loaded faces and rendered glyphs, where a second map of their own would load them
  // again and slow every draw.
  impl_->fontMap = Ref<PangoFontMap>::retain(pango_cairo_font_map_get_default());
  impl_->context = makeContext(impl_->fontMap.get());
}

Renderer::~Renderer() = default;

Size Renderer::measure(const std::string& text, const Font& font) const {
  return logicalSize(makeLayout(impl_->context.get(), text, font).get());
}

Drawing Renderer::draw(const View& root, Size points, double scale) const {
  return draw(root, points, scale, {pixelsAcross(points.width, scale), pixelsAcross(points.height, scale)});
}

Drawing Renderer::draw(const View& root, Size points, double scale, PixelSize pixels) const {
  if (!std::isfinite(scale) || scale <= 0) fatal("the renderer was asked for a scale that is not above zero");
  Drawing out;
  out.bitmap.width = pixels.width;
  out.bitmap.height = pixels.height;
  out.bitmap.pixels.assign(static_cast<std::size_t>(out.bitmap.width) * static_cast<std::size_t>(out.bitmap.height), 0);
  // Cairo draws straight into the bitmap: ARGB32 rows of whole words need no padding.
  const auto surface = Ref<cairo_surface_t>::adopt(cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(out.bitmap.pixels.data()), CAIRO_FORMAT_ARGB32, out.bitmap.width,
      out.bitmap.height, out.bitmap.width * 4));
  const auto cr = Ref<cairo_t>::adopt(cairo_create(surface.get()));
  cairo_scale(cr.get(), scale, scale);

  // Shaped for this surface's scale, so that outlines are hinted for the pixels they land on.
  Ref<PangoContext>& context = impl_->drawingContexts[scale];
  if (!context) context = makeContext(impl_->fontMap.get());
  pango_cairo_update_context(cr.get(), context.get());

  out.frames = layout(root, points, [&](const std::string& text, const Font& font) {
    return logicalSize(makeLayout(context.get(), text, font).get());
  });
  for (const Placed& p : out.frames) {
    const View& v = *p.view;
    switch (v.kind) {
      case View::Kind::background:
        setSource(cr.get(), v.color);
        cairo_rectangle(cr.get(), p.frame.x, p.frame.y, p.frame.width, p.frame.height);
        cairo_fill(cr.get());
        break;
      case View::Kind::text: {
        const auto textLayout = makeLayout(context.get(), v.text, v.font);
        out.unknownGlyphs += pango_layout_get_unknown_glyphs_count(textLayout.get());
        setSource(cr.get(), v.color);
        cairo_move_to(cr.get(), p.frame.x, p.frame.y);
        pango_cairo_show_layout(cr.get(), textLayout.get());
        break;
      }
      case View::Kind::vstack:
      case View::Kind::hstack:
      case View::Kind::inset:
      case View::Kind::frame:
        break;  // they only place their children
    }
  }

  cairo_surface_flush(surface.get());
  return out;
}

}  // namespace vork::cardview
