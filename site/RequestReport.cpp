/*
 * Tallies four kinds of connection trouble and turns them into at most three log lines per window.
 * The first count() opens a window; due() or flush() ends it by replacing the whole object,
 * keeping just the interval.
 */
#include "site/RequestReport.h"

#include <algorithm>

namespace vork::site {

void RequestReport::count(Event event, Clock::time_point now, std::string_view message) {
  // Later events leave the start alone, so a steady stream cannot postpone the report.
  if (!opened_) opened_ = now;
  switch (event) {
    case Event::malformed:
      ++malformed_;
      break;
    case Event::shed:
      ++shed_;
      break;
    case Event::pastDeadline:
      ++pastDeadline_;
      break;
    case Event::other:
      ++other_;
      // Copied into an owned string, since the view's text may not outlive the call.
      lastOther_ = message;
      break;
  }
}

std::vector<std::string> RequestReport::due(Clock::time_point now) {
  // Due from the exact instant nextDue() gives: opened at 10 s with a 60 s interval, at 70 s.
  if (!opened_ || now < *opened_ + interval_) return {};
  // Said to cover the interval, though the loop may wake a little after it has passed.
  std::vector<std::string> out = lines(interval_);
  *this = RequestReport(interval_);
  return out;
}

std::vector<std::string> RequestReport::flush(Clock::time_point now) {
  if (!opened_) return {};
  // Built before the reset, which zeroes the counts.
  std::vector<std::string> out = lines(now - *opened_);
  *this = RequestReport(interval_);
  return out;
}

std::vector<std::string> RequestReport::lines(Clock::duration over) const {
  // Whole seconds, at least one: "in the last 0 s" would read as nothing at all.
  const auto seconds = std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(over).count());
  const std::string window = " in the last " + std::to_string(seconds) + " s";
  auto plural = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::vector<std::string> out;
  if (malformed_ > 0) out.push_back(plural(malformed_, "malformed request", "malformed requests") + window);
  // One line for both causes: 3 shed and 2 late read as 5 connections, then the split, zeros
  // included.
  if (shed_ + pastDeadline_ > 0)
    out.push_back(plural(shed_ + pastDeadline_, "connection", "connections") + " closed before a whole request" +
                  window + " (" + std::to_string(shed_) + " at the connection limit, " + std::to_string(pastDeadline_) +
                  " past the request deadline)");
  if (other_ > 0)
    out.push_back(plural(other_, "other message", "other messages") + " from libmicrohttpd" + window +
                  "; the last: " + lastOther_);
  return out;
}

}  // namespace vork::site
