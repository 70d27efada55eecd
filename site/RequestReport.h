#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vork::site {

// What the server tells its log about clients that misbehave, as counts: a report opens with the
// first thing counted and is given out one interval later, so that a client sending a thousand
// malformed requests a second costs the log one line a minute, not a thousand. Times come from the
// caller; no clock is read here.
class RequestReport {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Event {
    malformed,     // a request the HTTP library refused as malformed (400, 431, 505 ...)
    shed,          // a connection closed at the cap to make room, its request unfinished
    pastDeadline,  // a connection closed because its request was not in by the deadline
    other,         // any other message of the library's about a connection
  };

  explicit RequestReport(Clock::duration interval) : interval_(interval) {}

  // One more `event` at `now`; for Event::other, the library's message (the last one is quoted).
  void count(Event event, Clock::time_point now, std::string_view message = {});

  // The lines due by `now`: the report's lines when it has been open an interval, else none.
  std::vector<std::string> due(Clock::time_point now);

  // When the open report falls due, if one is open.
  std::optional<Clock::time_point> nextDue() const {
    return opened_ ? std::optional(*opened_ + interval_) : std::nullopt;
  }

  // The open report's lines at once, for its window so far (the server is stopping).
  std::vector<std::string> flush(Clock::time_point now);

 private:
  std::vector<std::string> lines(Clock::duration over) const;

  Clock::duration interval_;
  std::optional<Clock::time_point> opened_;
  std::size_t malformed_ = 0;
  std::size_t shed_ = 0;
  std::size_t pastDeadline_ = 0;
  std::size_t other_ = 0;
  std::string lastOther_;
};

}  // namespace vork::site
