#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "timeline/Family.h"
#include "timeline/Timeline.h"

namespace vork::timeline {

// A widget without user-editable options: its entries come from `provider`, and `content`
// turns each entry into the view the host draws. The gallery texts and families are set with
// the modifiers, each returning a changed copy.
template <TimelineProvider P, class V>
struct StaticConfiguration {
  using Provider = P;
  using Entry = typename P::Entry;
  using View = V;

  std::string kind;
  P provider;
  std::function<V(const Entry&)> content;
  std::string displayName;
  std::string description;
  std::vector<Family> families{allFamilies.begin(), allFamilies.end()};

  StaticConfiguration configurationDisplayName(std::string name) const {
    StaticConfiguration c = *this;
    c.displayName = std::move(name);
    return c;
  }
  StaticConfiguration withDescription(std::string text) const {
    StaticConfiguration c = *this;
    c.description = std::move(text);
    return c;
  }
  StaticConfiguration supportedFamilies(std::vector<Family> list) const {
    StaticConfiguration c = *this;
    c.families = std::move(list);
    return c;
  }
};

}  // namespace vork::timeline
