#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <utility>

#include "config/SiteConfig.h"
#include "http/URLSession.h"
#include "preferences/Preferences.h"
#include "widget/LunarDocument.h"
#include "widget/LunarSource.h"
#include "widget/MonthCache.h"
#include "widget/ShiftData.h"

namespace ShiftData {

namespace {

using vork::prefs::Preferences;

constexpr std::string_view kAppGroup = "group.vork.mirtal.widget";
constexpr std::string_view kDocumentPath = "/assets/v2/data/lunar/";

// A month document is about 1.2 KB. Anything far larger is not one, and would be parsed whole at
// every later call of the month: it counts as a failed download.
constexpr std::size_t kMaxDocumentBytes = 256 * 1024;

// The app group's store; the process's own store when the group's cannot be opened. An error
// only when no data folder can be written at all.
vork::Result<Preferences> openStore(const std::string& suiteName) {
  if (auto group = Preferences::openSuite(suiteName)) return group;
  return Preferences::standard();
}

// The whole answer of a site, or why it is none: a download counts only when the server said 2xx
// and sent a month document that answers the day it was fetched for (valid UTF-8, a JSON object
// whose member for that day holds a string "l"). An error page, a network's login page, an empty,
// garbled or empty-object body, a deploy that broke the month: none may be cached as the month's
// document, where it would hide the labels until the month ends and keep every later good answer
// out.
vork::Result<std::string> goodDownload(vork::http::Outcome outcome, const std::string& address,
                                       std::string_view dayKey) {
  const std::string what = "cannot download " + address;
  if (!outcome) {
    if (outcome.error().kind == vork::http::Failure::tooLarge)
      return vork::fail(vork::Error::failure(
          what, "the answer is larger than " + std::to_string(kMaxDocumentBytes / 1024) + " KiB, which no month is"));
    return vork::fail(vork::Error::failure(what, outcome.error().message()));
  }
  if (outcome->status < 200 || outcome->status > 299)
    return vork::fail(vork::Error::failure(what, "HTTP " + std::to_string(outcome->status)));
  if (!isMonthDocument(outcome->body)) return vork::fail(vork::Error::failure(what, "not a month document"));
  if (!answeredLabel(outcome->body, dayKey))
    return vork::fail(vork::Error::failure(what, "the month document has no label for " + std::string(dayKey)));
  return std::move(outcome->body);
}

// Downloads the month's document, blocking this thread until the transfer has ended; why there is
// none unless it answers `dayKey`, the day it is fetched for.
vork::Result<std::string> fetchJson(const std::string& monthKey, std::string_view dayKey, const LunarSource& source) {
  // A source without a site (see withoutSite) never loads libcurl, not even to read an address.
  if (source.baseURL.empty())
    return vork::fail(vork::Error::failure("cannot download the lunar month " + monthKey, "no site is set"));
  std::string address = source.baseURL;
  address += kDocumentPath;
  address += monthKey;
  address += ".json";
  if (!vork::http::isFetchableURL(address))
    return vork::fail(vork::Error::failure("cannot download the lunar month " + monthKey,
                                           "'" + address + "' is not an http or https URL"));

  // Shared with the completion, so that neither the semaphore nor the cell can die under a
  // release that is still returning on the session's thread.
  struct Handoff {
    std::binary_semaphore done{0};
    vork::http::Outcome outcome;
  };
  auto handoff = std::make_shared<Handoff>();
  vork::http::URLSession::shared().dataTask(
      vork::http::Request{.url = address, .timeoutInterval = source.timeoutInterval, .maxBodyBytes = kMaxDocumentBytes},
      [handoff](vork::http::Outcome outcome) {
        handoff->outcome = std::move(outcome);
        handoff->done.release();
      });
  // No time limit of our own: the session completes every task, at the latest one timeout
  // interval after the transfer stops moving.
  handoff->done.acquire();
  return goodDownload(std::move(handoff->outcome), address, dayKey);
}

// Keeps a downloaded month in the store; why not, when it cannot.
vork::Result<> keepMonth(vork::Result<Preferences>& store, const std::string& monthKey, std::string_view document) {
  const std::string what = "cannot keep the lunar month " + monthKey;
  if (!store) return vork::fail(vork::Error::failure(what, store.error().message()));
  if (auto written = writeMonthCache(*store, monthKey, document); !written)
    return vork::fail(vork::Error::failure(what, written.error().message()));
  return {};
}

}  // namespace

LunarSource widgetLunarSource() {
  return LunarSource{.baseURL = std::string(vork::kSiteBaseURL), .suiteName = std::string(kAppGroup)};
}

LunarLookup lookUpLunarLabel(Moment m, const LunarSource& source) {
  // Without a store the label still comes, from a download at every call.
  auto store = openStore(source.suiteName);
  const std::string month = monthKey(m);
  const std::string day = isoKey(m);

  LunarLookup lookup;
  MonthCache cache = store ? readMonthCache(*store) : MonthCache{};
  std::optional<std::string> document = std::move(cache.document);
  if (cache.month.value_or("") != month) {
    if (auto fetched = fetchJson(month, day, source)) {
      // A write that did not land costs the next call a download; the label is had all the same.
      lookup.download = keepMonth(store, month, *fetched);
      document = std::move(*fetched);
    } else {
      // A failed download leaves the cache as it was; its document, of whatever month, is searched.
      lookup.download = vork::fail(std::move(fetched).error());
    }
  }
  if (document) lookup.label = lunarLabelInDocument(*document, day);
  return lookup;
}

std::string lunarLabelFrom(Moment m, const LunarSource& source) { return lookUpLunarLabel(m, source).label; }

std::optional<std::string> cachedLunarLabel(Moment m, const LunarSource& source) {
  const auto store = openStore(source.suiteName);
  if (!store) return std::nullopt;
  const MonthCache cache = readMonthCache(*store);
  if (cache.month != monthKey(m)) return std::nullopt;
  return cache.document ? lunarLabelInDocument(*cache.document, isoKey(m)) : std::string();
}

LunarSource withoutSite(LunarSource source) {
  // fetchJson gives up on an empty origin before anything is loaded or sent.
  source.baseURL.clear();
  return source;
}

std::string lunarLabel(Moment m) { return lunarLabelFrom(m, widgetLunarSource()); }

}  // namespace ShiftData
