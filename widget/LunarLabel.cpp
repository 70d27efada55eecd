#include "widget/ShiftData.h"

namespace ShiftData {

// Lunar labels arrive with the month documents of the crew site; until then there is none.
std::string lunarLabel(Moment) { return {}; }

}  // namespace ShiftData
