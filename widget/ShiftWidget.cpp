/*
 * Joins provider and card view into the one configuration that the command line and the live
 * window work from.
 */
#include "widget/ShiftWidget.h"

using vork::timeline::Family;

ShiftWidget::Configuration ShiftWidget::body() const {
  // A default ShiftProvider reads the system clock and the widget's own lunar source.
  return Configuration{.kind = kind,
                       .provider = ShiftProvider{},
                       .content = [](const ShiftEntry& entry) { return ShiftWidgetView(entry); }}
      .configurationDisplayName("dedu")
      .withDescription("今日班次、日期与农历")
      .supportedFamilies({Family::systemSmall, Family::systemMedium});
}
