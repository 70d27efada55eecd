/*
 * Plays the site that serves month documents: a loopback server answers a month's address with
 * what the test has set, or with a 404 page, and counts the requests. Tests and request handlers
 * share the answers and counts, so each access takes the same mutex. The free functions build
 * documents and labels that agree with each other.
 */
#include "LunarSite.h"

#include <cstdio>

#include "time/Civil.h"

namespace vork::testing {

using namespace std::chrono_literals;

LunarSite::LunarSite()
    : server_([this](httplib::Server& s, LoopbackServer& self) {
        s.Get(R"(/assets/v2/data/lunar/(\d{4}-\d{2})\.json)",
              [this, &self](const httplib::Request& req, httplib::Response& res) {
                Answer answer{.status = 404, .body = "<html><body>Not found</body></html>", .contentType = "text/html"};
                {
                  // The request is counted and the answer copied under the lock, which ends before
                  // the response is made. A test can therefore change answers or read counts while
                  // a stalled response is still waiting.
                  std::lock_guard lock(mutex_);
                  const std::string month = req.matches[1];
                  ++requests_[month];
                  if (auto found = answers_.find(month); found != answers_.end()) answer = found->second;
                }
                res.status = answer.status;
                if (answer.stall) {
                  // The status and headers go out first; the provider then stays silent, and
                  // returning false abandons the body. answer.body is not used on this path.
                  res.set_chunked_content_provider(answer.contentType, [&self](std::size_t, httplib::DataSink&) {
                    self.stall(60s);
                    return false;
                  });
                } else {
                  res.set_content(answer.body, answer.contentType);
                }
              });
      }) {}

void LunarSite::answer(const std::string& month, Answer answer) {
  std::lock_guard lock(mutex_);
  answers_[month] = std::move(answer);
}

int LunarSite::requests(const std::string& month) {
  std::lock_guard lock(mutex_);
  // Asking about an unseen month adds a zero entry, which leaves the total unchanged.
  return requests_[month];
}

int LunarSite::totalRequests() {
  std::lock_guard lock(mutex_);
  int total = 0;
  for (const auto& [month, count] : requests_) total += count;
  return total;
}

std::string labelOf(const std::string& dayKey) { return "L" + dayKey; }

std::string monthDocument(int year, int month, const std::string& missingDay) {
  std::string out = "{";
  const int days = vork::cal::daysInMonth(year, month);
  for (int day = 1; day <= days; ++day) {
    char key[32];
    std::snprintf(key, sizeof key, "%04d-%02d-%02d", year, month, day);
    if (key == missingDay) continue;
    // The comma depends on what has been written, not on the day number, so leaving out day 1
    // still yields valid JSON.
    if (out.size() > 1) out += ",";
    out += "\"" + std::string(key) + "\":{\"l\":\"" + labelOf(key) + "\",\"festival\":null}";
  }
  return out + "}";
}

}  // namespace vork::testing
