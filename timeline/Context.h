#pragma once

#include "timeline/Family.h"

namespace vork::timeline {

// Whether the host asks for the gallery's preview or for a widget on the desktop.
enum class Preview { no, yes };

// What the host tells a provider about one request.
struct Context {
  Family family = Family::systemSmall;
  Preview isPreview = Preview::no;
  Size displaySize = timeline::displaySize(Family::systemSmall);

  static Context forFamily(Family f, Preview preview = Preview::no) { return {f, preview, timeline::displaySize(f)}; }
};

}  // namespace vork::timeline
