#pragma once

#include <concepts>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "time/Moment.h"
#include "timeline/Context.h"

namespace vork::timeline {

using Moment = vork::cal::Moment;

// An entry: a value that the host shows from its `date` on.
template <class E>
concept TimelineEntry = std::copyable<E> && requires(const E e) {
  { e.date } -> std::convertible_to<Moment>;
};

// When the host should ask the provider for the next timeline: after a given moment.
struct ReloadPolicy {
  Moment after{};

  static ReloadPolicy afterMoment(Moment m) { return ReloadPolicy{m}; }
  friend bool operator==(const ReloadPolicy&, const ReloadPolicy&) = default;
};

// Entries in date order and when to ask again.
template <TimelineEntry E>
struct Timeline {
  std::vector<E> entries;
  ReloadPolicy policy;
};

// A provider answers the host's three requests. Snapshot and timeline answers go to a
// completion, called once on the calling thread before the request returns.
template <class P>
concept TimelineProvider = requires(const P p, const Context& c, std::function<void(typename P::Entry)> onEntry,
                                    std::function<void(Timeline<typename P::Entry>)> onTimeline) {
  requires TimelineEntry<typename P::Entry>;
  { p.placeholder(c) } -> std::same_as<typename P::Entry>;
  p.getSnapshot(c, onEntry);
  p.getTimeline(c, onTimeline);
};

// Blocking forms of the two completion-style requests, for hosts that want a value.
template <TimelineProvider P>
typename P::Entry snapshotOf(const P& provider, const Context& context) {
  std::optional<typename P::Entry> out;
  provider.getSnapshot(context, [&](typename P::Entry e) { out = std::move(e); });
  return std::move(*out);
}

template <TimelineProvider P>
Timeline<typename P::Entry> timelineOf(const P& provider, const Context& context) {
  std::optional<Timeline<typename P::Entry>> out;
  provider.getTimeline(context, [&](Timeline<typename P::Entry> t) { out = std::move(t); });
  return std::move(*out);
}

}  // namespace vork::timeline
