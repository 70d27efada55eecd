#pragma once

#include <map>
#include <mutex>
#include <string>

#include "LoopbackServer.h"

namespace vork::testing {

// What the site answers for one month's document.
struct Answer {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  bool stall = false;  // send the headers, then nothing
};

// A stand-in crew site on 127.0.0.1 that serves /assets/v2/data/lunar/YYYY-MM.json as told and
// counts the requests per month. Months it was not told about answer 404.
class LunarSite {
 public:
  LunarSite();
  std::string origin() const { return server_.origin(); }
  void answer(const std::string& month, Answer answer);
  int requests(const std::string& month);
  int totalRequests();

 private:
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, int> requests_;
  LoopbackServer server_;  // last: it starts serving as soon as it is built
};

// A month document as the site publishes it: every day of the month, each labelled
// "L<day key>", except the days in `missing`.
std::string monthDocument(int year, int month, const std::string& missingDay = "");

// The label monthDocument gives a day.
std::string labelOf(const std::string& dayKey);

}  // namespace vork::testing
