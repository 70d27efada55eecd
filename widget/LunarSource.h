#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/Error.h"
#include "widget/ShiftData.h"

namespace ShiftData {

// Where lunarLabel gets its month documents and keeps its month cache. The widget uses one fixed
// source (the build's site origin and the app group "group.vork.mirtal.widget"); tests hand the
// provider a source of their own, so that no test ever reaches the site a build was made for.
struct LunarSource {
  std::string baseURL;    // the site's origin: scheme, host, optional port, no trailing slash
  std::string suiteName;  // the preferences suite that holds the month cache
  // The connection must be made, and the transfer must move, within every such interval.
  std::chrono::seconds timeoutInterval{10};
};

// The source of the widget itself.
LunarSource widgetLunarSource();

// lunarLabel, with the documents and the cache taken from the given source.
std::string lunarLabelFrom(Moment m, const LunarSource& source);

// What lunarLabelFrom learns on the way, for a host that keeps a record of the downloads.
struct LunarLookup {
  std::string label;  // lunarLabelFrom's answer
  // None when the month cache held the month and nothing was downloaded; else the month downloaded
  // and kept, or why not (no site, curl's failure, "HTTP 404", not a month document, no label for
  // the day, a store write that did not land).
  std::optional<vork::Result<>> download;
};

// lunarLabelFrom's answer, with how its download went. Never reports or logs anything itself.
LunarLookup lookUpLunarLabel(Moment m, const LunarSource& source);

// The label lunarLabelFrom gives when the month cache holds the moment's month, read without a
// download; nothing when it does not, and lunarLabelFrom would download.
std::optional<std::string> cachedLunarLabel(Moment m, const LunarSource& source);

// The source without its site: lunarLabelFrom then answers from the month cache alone, as it does
// when the site cannot be reached.
LunarSource withoutSite(LunarSource source);

}  // namespace ShiftData
