#pragma once

#include <string>

#include "timeline/StaticConfiguration.h"
#include "widget/ShiftProvider.h"
#include "widget/ShiftWidgetView.h"

// The extension's one widget, as the host and its gallery know it.
struct ShiftWidget {
  using Configuration = vork::timeline::StaticConfiguration<ShiftProvider, ShiftWidgetView>;

  const std::string kind{"VORKShiftWidget"};

  // Kind, provider and card; "dedu" in the gallery with its description; small and medium only.
  Configuration body() const;
};
