#pragma once

#include <chrono>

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

// makeShiftEntry(moment, provider's lunar source), bounded as above.
ShiftEntry entryWithin(const ShiftProvider& provider, vork::cal::Moment moment);

// The provider's timeline on a clock `clockOffset` ahead of the provider's (the wall clock), bounded
// as above.
vork::timeline::Timeline<ShiftEntry> timelineWithin(const ShiftProvider& provider,
                                                    std::chrono::milliseconds clockOffset,
                                                    const vork::timeline::Context& context);

}  // namespace vork::host
