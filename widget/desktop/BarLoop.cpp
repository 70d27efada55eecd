#include "widget/desktop/BarLoop.h"

#include <algorithm>

#include "widget/ShanghaiDay.h"
#include "widget/ShiftData.h"

namespace vork::widget {

using namespace std::chrono_literals;

vork::cal::Moment nextShanghaiMidnight(vork::cal::Moment now) {
  const auto& zone = ShiftData::cn();
  const auto tomorrow = vork::cal::civilFromDays(zone.dayAt(now).dayNumber + 1);
  // In the rare gap of a daylight-saving change the zone resolves to the nearest real moment;
  // the wake must still lie ahead.
  return std::max(zone.momentAt(tomorrow, 0ms), now + 1ms);
}

void runBar(BarWorld& world, BarFormat format, std::string_view crew) {
  std::optional<BarUpdate> update = world.update();
  while (update) {
    const auto ahead = daysAfter(update->entry.date, 7);
    if (!world.write(barLine(update->entry, ahead, format, crew))) return;

    // Wake at the midnight after the entry's day or at the provider's reload moment, whichever
    // is first, and ask the provider again then; a wake already past (a slow download ran into
    // the new day) comes at once. A refresh asks again at once too.
    const vork::cal::Moment wake = std::min(nextShanghaiMidnight(update->entry.date), update->reload);
    const std::int64_t day = shanghaiDay(update->entry.date);
    for (;;) {
      const BarWake why = world.sleepUntil(wake);
      if (why == BarWake::stop) return;
      // A clock that was set only matters when it moved the Shanghai day; otherwise the same wake
      // stands, and nothing is printed or asked.
      if (why == BarWake::clockChanged && shanghaiDay(world.now()) == day) continue;
      break;
    }
    update = world.update();
  }
}

}  // namespace vork::widget
