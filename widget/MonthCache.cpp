#include "widget/MonthCache.h"

namespace ShiftData {

MonthCache readMonthCache(const vork::prefs::Preferences& store) {
  const std::string_view keys[] = {kCachedMonthKey, kCachedDocumentKey};
  auto values = store.stringsForKeys(keys);
  // A store that cannot be read is as good as an empty one: the month is downloaded again.
  if (!values) return {};
  return MonthCache{.month = std::move((*values)[0]), .document = std::move((*values)[1])};
}

vork::Result<> writeMonthCache(vork::prefs::Preferences& store, std::string_view month, std::string_view document) {
  const vork::prefs::Entry entries[] = {{kCachedMonthKey, month}, {kCachedDocumentKey, document}};
  return store.setObjectsForKeys(entries);
}

}  // namespace ShiftData
