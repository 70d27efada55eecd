#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cardview/Bitmap.h"
#include "cardview/Layout.h"
#include "cardview/View.h"

namespace vork::cardview {

// A surface's size in whole pixels.
struct PixelSize {
  int width = 0;
  int height = 0;

  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// One drawn view: its pixels, the frames it was drawn in (points into the drawn tree) and how
// many characters no installed font could show.
struct Drawing {
  Bitmap bitmap;
  std::vector<Placed> frames;
  int unknownGlyphs = 0;
};

// Draws view trees with Pango (shaping, font fallback) on Cairo image surfaces. The system
// font is Noto Sans CJK SC, which has true regular and bold faces; Chinese text is shaped as
// zh-cn whatever the process's locale, so Han characters never fall to a Japanese face. Points
// are user units (72 dpi) and metric hinting is off, so a card lays out identically at every
// scale and only gets sharper.
//
// A renderer uses its thread's font map and is not shared between threads.
class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // The logical size of `text` on one line in `font`.
  Size measure(const std::string& text, const Font& font) const;

  // `root` laid out in a container of `points` and drawn at `scale` pixels per point, on a
  // transparent surface of points × scale pixels, rounded up so that nothing drawn is cut. PNGs
  // are drawn at 1, 2 or 3; a display may ask for a fractional scale (1.25 on a desktop set to
  // 125 %). The layout in points is the same at every scale, to within Pango's unit of 1/1024
  // point where text extents meet an odd scale (1.1). `scale` must be above zero.
  Drawing draw(const View& root, Size points, double scale) const;
  // The same on a surface of `pixels`, for a display server that rounds points × scale its own way.
  Drawing draw(const View& root, Size points, double scale, PixelSize pixels) const;

  static constexpr const char* kSystemFamily = "Noto Sans CJK SC";

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vork::cardview
