#pragma once

#include <chrono>
#include <optional>

#include "base/Error.h"
#include "time/Moment.h"
#include "timeline/Context.h"
#include "timeline/Timeline.h"
#include "widget/ShiftProvider.h"

// The provider's answers as the one-shot commands give them (entry, timeline, render, the live
// card's requests): the same entries, but a lunar label that needs the site is had within
// answerTimeLimit however slowly the site sends. A month the cache holds is answered in this
// process, without any download; any other is downloaded in an answer child (see AnswerChild),
// which is ended at the limit. A child without an answer by then counts as a site that cannot be
// reached: the label comes from the cache alone.
namespace vork::host {

// A command's answer, and how the month's download went on the way.
template <class T>
struct CommandAnswer {
  T value;
  // None when nothing was downloaded (the cache held the month, or the source has no site); else
  // how the child's download went, or why the child gave no answer (it could not start, it
  // failed, its time ran out).
  std::optional<Result<>> download;
};

// makeShiftEntry(moment, provider's lunar source), bounded as above.
CommandAnswer<ShiftEntry> entryWithin(const ShiftProvider& provider, vork::cal::Moment moment);

// The provider's timeline on a clock `clockOffset` ahead of the provider's (the wall clock),
// bounded as above.
CommandAnswer<vork::timeline::Timeline<ShiftEntry>> timelineWithin(const ShiftProvider& provider,
                                                                   std::chrono::milliseconds clockOffset,
                                                                   const vork::timeline::Context& context);

}  // namespace vork::host
