// The peer of `VORKWidget render` in the render benchmark: the same card drawn by Pango and Cairo
// alone, with nothing of the widget around them. The same face, sizes, colours and places, the
// same texts (those of 2022-03-07), the same PNG encoding and the same atomic write; no clock, no
// day labels, no month cache, no view tree.
//   bare_card WIDTH HEIGHT SCALE FILE.png
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/AtomicFile.h"

namespace {

struct Colour {
  double r, g, b;
};
constexpr Colour kGold{1.0, 0.835, 0.29};
constexpr Colour kSub{0.6, 0.63, 0.72};
constexpr Colour kGround{0.086, 0.094, 0.165};
constexpr double kInset = 14, kLineGap = 4, kRowGap = 8;

PangoLayout* layoutOf(PangoContext* context, const char* text, int size, bool bold) {
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family_static(font, "Noto Sans CJK SC");
  pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text, -1);
  return layout;
}

struct Extent {
  double width, height;
};
Extent extentOf(PangoLayout* layout) {
  PangoRectangle logical{};
  pango_layout_get_extents(layout, nullptr, &logical);
  return {static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
}

void show(cairo_t* cr, PangoLayout* layout, Colour c, double x, double y) {
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: bare_card WIDTH HEIGHT SCALE FILE.png\n", stderr);
    return 2;
  }
  const double width = std::atof(argv[1]), height = std::atof(argv[2]), scale = std::atof(argv[3]);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width * scale),
                                                        static_cast<int>(height * scale));
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);

  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  pango_cairo_context_set_resolution(context, 72);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_language(context, pango_language_from_string("zh-cn"));
  pango_cairo_update_context(cr, context);

  PangoLayout* week = layoutOf(context, "周一", 15, true);
  PangoLayout* solar = layoutOf(context, "3-07", 13, false);
  PangoLayout* lunar = layoutOf(context, "二月初五", 13, false);
  PangoLayout* crew = layoutOf(context, "乙班", 24, true);
  const Extent w = extentOf(week), s = extentOf(solar), l = extentOf(lunar), c = extentOf(crew);
  // Three lines against the leading edge, centred vertically; the first holds two texts centred on
  // each other.
  const double row = std::max(w.height, s.height);
  const double block = row + kLineGap + l.height + kLineGap + c.height;
  const double top = (height - block) / 2;

  cairo_set_source_rgb(cr, kGround.r, kGround.g, kGround.b);
  cairo_paint(cr);
  show(cr, week, kGold, kInset, top + (row - w.height) / 2);
  show(cr, solar, kSub, kInset + w.width + kRowGap, top + (row - s.height) / 2);
  show(cr, lunar, kSub, kInset, top + row + kLineGap);
  show(cr, crew, kGold, kInset, top + row + kLineGap + l.height + kLineGap);
  cairo_surface_flush(surface);

  std::string png;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  for (PangoLayout* layout : {week, solar, lunar, crew}) g_object_unref(layout);
  g_object_unref(context);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return vork::writeFileAtomically(argv[4], png) ? 0 : 1;
}
