/*
 * Drives a RequestReport with made-up time points instead of a real clock, so a minute's interval
 * is tested without waiting. Counts open a window, nextDue tells when it ends, due hands out its
 * lines from then on, and flush hands them out early.
 */
#include "site/RequestReport.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using vork::site::RequestReport;
using Event = RequestReport::Event;
using Lines = std::vector<std::string>;

TEST(RequestReport, SaysNothingWhenNothingHappened) {
  RequestReport report(60s);
  EXPECT_FALSE(report.nextDue());
  // An hour is far past the interval, so only the lack of counts keeps this empty.
  EXPECT_EQ(report.due(RequestReport::Clock::time_point{} + 1h), Lines{});
  EXPECT_EQ(report.flush(RequestReport::Clock::time_point{} + 1h), Lines{});
}

// However many come, one report an interval, opened by the first thing counted.
TEST(RequestReport, GivesOutCountsOnceAnInterval) {
  RequestReport report(60s);
  const RequestReport::Clock::time_point start{};
  for (int i = 0; i < 1000; ++i) report.count(Event::malformed, start + 5s + i * 10ms);
  report.count(Event::shed, start + 20s);
  report.count(Event::pastDeadline, start + 21s);
  report.count(Event::pastDeadline, start + 22s);
  report.count(Event::other, start + 30s, "first");
  report.count(Event::other, start + 31s, "Detected system clock 5 milliseconds jump back.");
  // The first count, at 5 s, fixes the end at 5 + 60 = 65 s; later ones don't move it.
  EXPECT_EQ(report.nextDue(), start + 65s);
  // Asking too early must not lose the counts: the next call still expects them all.
  EXPECT_EQ(report.due(start + 65s - 1ms), Lines{});
  // The 60.03 s elapsed read as 60.
  EXPECT_EQ(report.due(start + 65s + 30ms),
            (Lines{"1000 malformed requests in the last 60 s",
                   "3 connections closed before a whole request in the last 60 s (1 at the connection limit, 2 past "
                   "the request deadline)",
                   "2 other messages from libmicrohttpd in the last 60 s; the last: Detected system clock 5 "
                   "milliseconds jump back."}));
  EXPECT_FALSE(report.nextDue()) << "given out: nothing open";
  EXPECT_EQ(report.due(start + 200s), Lines{});

  report.count(Event::malformed, start + 300s);
  EXPECT_EQ(report.nextDue(), start + 360s);
  EXPECT_EQ(report.flush(start + 302s), Lines{"1 malformed request in the last 2 s"}) << "at a stop, the window so far";
}

}  // namespace
