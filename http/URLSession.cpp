#include "http/URLSession.h"

#include "base/Error.h"
#include "http/CurlLibrary.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vork::http {

namespace {

// Enough to follow a site's move to https and a canonical host, not enough to loop for long.
constexpr long kMaxRedirects = 5;

// A curl handle exists only once the library is loaded, so the deleters can rely on the table.
struct CleanupEasy {
  void operator()(CURL* easy) const { loadedCurlLibrary().easy_cleanup(easy); }
};
struct CleanupMulti {
  void operator()(CURLM* multi) const { loadedCurlLibrary().multi_cleanup(multi); }
};
struct CleanupURL {
  void operator()(CURLU* url) const { loadedCurlLibrary().url_cleanup(url); }
};
struct FreeText {
  void operator()(char* text) const { loadedCurlLibrary().free_text(text); }
};
using EasyPtr = std::unique_ptr<CURL, CleanupEasy>;
using MultiPtr = std::unique_ptr<CURLM, CleanupMulti>;
using URLPtr = std::unique_ptr<CURLU, CleanupURL>;
using CurlText = std::unique_ptr<char, FreeText>;

// curl's codes become our Error here, and only here: `what` says what failed, curl's own text for
// the code says why.
Error curlError(const CurlLibrary& curl, std::string what, CURLcode code) {
  return Error::failure(std::move(what), curl.easy_strerror(code));
}
Error curlError(const CurlLibrary& curl, std::string what, CURLMcode code) {
  return Error::failure(std::move(what), curl.multi_strerror(code));
}
Error curlError(const CurlLibrary& curl, std::string what, CURLUcode code) {
  return Error::failure(std::move(what), curl.url_strerror(code));
}

// And the kind of a finished transfer's failure, for callers that act on it (never CURLE_OK).
Failure failureOf(CURLcode code, bool tooLarge) {
  switch (code) {
    case CURLE_URL_MALFORMAT:
      return Failure::badURL;
    case CURLE_UNSUPPORTED_PROTOCOL:
      // The first URL was checked before the task started, so only a redirect can get here.
      return Failure::redirectRefused;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return Failure::cannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return Failure::timedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
      return Failure::tls;
    case CURLE_TOO_MANY_REDIRECTS:
      return Failure::tooManyRedirects;
    case CURLE_WRITE_ERROR:
      return tooLarge ? Failure::tooLarge : Failure::transfer;
    default:
      return Failure::transfer;
  }
}

enum class Scheme { http, https };

// The scheme of an absolute http or https URL with a host; an error saying what is wrong with
// anything else. Without libcurl nothing is fetchable: no task could run.
Result<Scheme> fetchableScheme(std::string_view url) {
  const CurlLibrary& curl = *TRY(curlLibrary());
  const std::string text(url);
  const std::string what = "cannot fetch '" + text + "'";
  URLPtr handle(curl.url());
  if (!handle) return fail(Error::failure(what, "curl_url gave no handle"));
  if (const CURLUcode rc = curl.url_set(handle.get(), CURLUPART_URL, text.c_str(), 0); rc != CURLUE_OK)
    return fail(curlError(curl, what, rc));
  char* rawScheme = nullptr;
  if (const CURLUcode rc = curl.url_get(handle.get(), CURLUPART_SCHEME, &rawScheme, 0); rc != CURLUE_OK)
    return fail(curlError(curl, what, rc));
  const CurlText scheme(rawScheme);
  // curl hands the scheme back in lower case.
  const std::string_view name(scheme.get());
  if (name != "http" && name != "https")
    return fail(Error::failure(what, "its scheme is " + std::string(name) + ", not http or https"));
  char* rawHost = nullptr;
  const bool gotHost = curl.url_get(handle.get(), CURLUPART_HOST, &rawHost, 0) == CURLUE_OK;
  const CurlText host(rawHost);
  if (!gotHost || host == nullptr || *host == '\0') return fail(Error::failure(what, "it names no host"));
  return name == "https" ? Scheme::https : Scheme::http;
}

// A transfer that curl never ran.
std::unexpected<TransferFailure> failed(Failure failure, std::string text) {
  return std::unexpected(TransferFailure{.kind = failure, .curlCode = 0, .text = std::move(text)});
}
std::unexpected<TransferFailure> failed(Failure failure, const Error& error) {
  return failed(failure, error.message());
}
std::unexpected<TransferFailure> sessionEnded() { return failed(Failure::sessionEnded, "the session has ended"); }

// One running transfer: its handle, the bytes so far, and the completion still owed.
struct Transfer {
  EasyPtr easy;
  std::string body;
  std::size_t maxBodyBytes = 0;
  bool tooLarge = false;
  Completion completion;
  std::array<char, CURL_ERROR_SIZE> errorText{};
};

extern "C" std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  const std::size_t bytes = size * count;
  if (bytes > transfer->maxBodyBytes - transfer->body.size()) {
    transfer->tooLarge = true;
    return 0;  // anything but `bytes` makes curl stop with CURLE_WRITE_ERROR
  }
  transfer->body.append(data, bytes);
  return bytes;
}

// Sets one option of a transfer; an error naming the option, with curl's reason, when curl refuses
// it (an unknown option, a value out of range, a text longer than curl takes, no memory).
template <typename Value>
Result<> setOption(const CurlLibrary& curl, CURL* easy, CURLoption option, const char* name, Value value) {
  if (const CURLcode rc = curl.easy_setopt(easy, option, value); rc != CURLE_OK)
    return fail(curlError(curl, std::string("curl refused ") + name, rc));
  return {};
}

// Sets every option of a task's GET.
Result<> configure(const CurlLibrary& curl, Transfer& transfer, const Request& request, Scheme scheme) {
  CURL* easy = transfer.easy.get();
  using std::chrono::ceil;
  using std::chrono::seconds;
  const long intervalMillis = std::max<long>(1, static_cast<long>(request.timeoutInterval.count()));
  const long intervalSeconds = std::max<long>(1, static_cast<long>(ceil<seconds>(request.timeoutInterval).count()));
  // The option's own name goes into the error.
#define VORK_SET(option, value) TRY(setOption(curl, easy, option, #option, value))
  VORK_SET(CURLOPT_URL, request.url.c_str());
  VORK_SET(CURLOPT_HTTPGET, 1L);
  VORK_SET(CURLOPT_PROTOCOLS_STR, "http,https");
  // Never step down from https: a redirect may only keep or raise the protection.
  VORK_SET(CURLOPT_REDIR_PROTOCOLS_STR, scheme == Scheme::https ? "https" : "http,https");
  VORK_SET(CURLOPT_FOLLOWLOCATION, 1L);
  VORK_SET(CURLOPT_MAXREDIRS, kMaxRedirects);
  // The timeout interval: the connection within one interval, and then at least one byte in every
  // interval (an average under 1 byte/s over the interval ends the transfer).
  VORK_SET(CURLOPT_CONNECTTIMEOUT_MS, intervalMillis);
  VORK_SET(CURLOPT_LOW_SPEED_LIMIT, 1L);
  VORK_SET(CURLOPT_LOW_SPEED_TIME, intervalSeconds);
  VORK_SET(CURLOPT_SSL_VERIFYPEER, 1L);
  VORK_SET(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.trustedCertificatesFile.empty()) {
    VORK_SET(CURLOPT_CAINFO, request.trustedCertificatesFile.c_str());
    VORK_SET(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  // Timeouts by the multi handle's clock, not by signals, which would hit other threads.
  VORK_SET(CURLOPT_NOSIGNAL, 1L);
  VORK_SET(CURLOPT_WRITEFUNCTION, appendBody);
  VORK_SET(CURLOPT_WRITEDATA, &transfer);
  VORK_SET(CURLOPT_ERRORBUFFER, transfer.errorText.data());
  VORK_SET(CURLOPT_PRIVATE, &transfer);
#undef VORK_SET
  return {};
}

struct Task {
  Request request;
  Completion completion;
};

}  // namespace

bool isFetchableURL(std::string_view url) { return fetchableScheme(url).has_value(); }

std::string TransferFailure::message() const {
  return curlCode == 0 ? text : "curl error " + std::to_string(curlCode) + ": " + text;
}

struct URLSession::Worker {
  const CurlLibrary* curl = nullptr;  // once libcurl is loaded
  bool curlStarted = false;           // curl_global_init succeeded: cleanup is owed
  MultiPtr multi;                     // once every part of curl is ready; only then do tasks run
  std::mutex mutex;
  std::condition_variable arrivals;  // wakes the thread when there is no multi handle to wait in
  std::vector<Task> incoming;        // guarded by mutex
  bool stopping = false;             // guarded by mutex
  std::thread thread;

  Result<> startCurl();
  void run(const Result<>& ready);
  void failEveryTask(const Error& reason);
  void wake();
  Result<> add(Transfer& transfer, const Request& request, Scheme scheme);
  void start(Task task, std::unordered_map<CURL*, std::unique_ptr<Transfer>>& active);
  void finish(CURLMsg* message, std::unordered_map<CURL*, std::unique_ptr<Transfer>>& active);
};

// Loads libcurl and makes the multi handle that runs every transfer. A failure is no broken
// invariant (a missing library, no memory): it ends each task as a failed transfer.
Result<> URLSession::Worker::startCurl() {
  curl = TRY(curlLibrary());
  // Thread-safe since curl 7.84; here it runs once, under the shared session's static guard.
  if (const CURLcode rc = curl->global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK)
    return fail(curlError(*curl, "cannot start libcurl", rc));
  curlStarted = true;
  multi.reset(curl->multi_init());
  if (!multi) return fail(Error::failure("cannot start libcurl", "curl_multi_init gave no handle"));
  return {};
}

// Sets up the transfer's handle and hands it to the multi handle.
Result<> URLSession::Worker::add(Transfer& transfer, const Request& request, Scheme scheme) {
  const std::string what = "cannot set up the transfer of " + request.url;
  transfer.easy.reset(curl->easy_init());
  if (!transfer.easy) return fail(Error::failure(what, "curl_easy_init gave no handle"));
  if (auto configured = configure(*curl, transfer, request, scheme); !configured)
    return fail(Error::failure(what, configured.error().message()));
  if (const CURLMcode rc = curl->multi_add_handle(multi.get(), transfer.easy.get()); rc != CURLM_OK)
    return fail(curlError(*curl, what, rc));
  return {};
}

void URLSession::Worker::start(Task task, std::unordered_map<CURL*, std::unique_ptr<Transfer>>& active) {
  const auto scheme = fetchableScheme(task.request.url);
  if (!scheme) {
    task.completion(failed(Failure::badURL, scheme.error()));
    return;
  }
  auto transfer = std::make_unique<Transfer>();
  transfer->maxBodyBytes = task.request.maxBodyBytes;
  transfer->completion = std::move(task.completion);
  if (const auto added = add(*transfer, task.request, *scheme); !added) {
    transfer->completion(failed(Failure::transfer, added.error()));
    return;
  }
  CURL* key = transfer->easy.get();
  active.emplace(key, std::move(transfer));
}

void URLSession::Worker::finish(CURLMsg* message, std::unordered_map<CURL*, std::unique_ptr<Transfer>>& active) {
  auto found = active.find(message->easy_handle);
  if (found == active.end()) return;
  std::unique_ptr<Transfer> transfer = std::move(found->second);
  active.erase(found);
  const CURLcode result = message->data.result;  // read before the handle leaves the multi
  curl->multi_remove_handle(multi.get(), transfer->easy.get());

  Outcome outcome;
  if (result == CURLE_OK) {
    Response response;
    curl->easy_getinfo(transfer->easy.get(), CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(transfer->body);
    outcome = std::move(response);
  } else {
    // The error buffer names the peer and the detail ("Failed to connect to 127.0.0.1 port 9"),
    // the code's text only the kind; curl fills the buffer for most failures, not all.
    outcome = std::unexpected(TransferFailure{.kind = failureOf(result, transfer->tooLarge),
                                              .curlCode = static_cast<int>(result),
                                              .text = transfer->errorText[0] != '\0'
                                                          ? std::string(transfer->errorText.data())
                                                          : std::string(curl->easy_strerror(result))});
  }
  Completion completion = std::move(transfer->completion);
  transfer.reset();
  completion(std::move(outcome));
}

// Without curl the thread still completes every task once, on itself, as a failed transfer that
// says why.
void URLSession::Worker::failEveryTask(const Error& reason) {
  std::unique_lock lock(mutex);
  for (;;) {
    arrivals.wait(lock, [this] { return stopping || !incoming.empty(); });
    std::vector<Task> arrived;
    arrived.swap(incoming);
    const bool stop = stopping;
    lock.unlock();
    for (Task& task : arrived) {
      task.completion(stop ? sessionEnded() : failed(Failure::transfer, reason));
    }
    if (stop) return;
    lock.lock();
  }
}

void URLSession::Worker::run(const Result<>& ready) {
  if (!ready) {
    failEveryTask(ready.error());
    return;
  }
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;
  for (;;) {
    std::vector<Task> arrived;
    bool stop;
    {
      std::lock_guard lock(mutex);
      arrived.swap(incoming);
      stop = stopping;
    }
    if (stop) {
      for (Task& task : arrived) task.completion(sessionEnded());
      break;
    }
    for (Task& task : arrived) start(std::move(task), active);

    int running = 0;
    curl->multi_perform(multi.get(), &running);
    int queued = 0;
    while (CURLMsg* message = curl->multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE) finish(message, active);
    }
    // Sleeps until a socket is ready, curl's next timer, or a wakeup from dataTask or the
    // destructor.
    curl->multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
  }
  for (auto& [easy, transfer] : active) {
    curl->multi_remove_handle(multi.get(), easy);
    transfer->completion(sessionEnded());
  }
}

// Called after `incoming` or `stopping` changed, outside the mutex.
void URLSession::Worker::wake() {
  if (multi) {
    curl->multi_wakeup(multi.get());
  } else {
    arrivals.notify_one();
  }
}

URLSession::URLSession() : worker_(std::make_unique<Worker>()) {
  // Without curl, the thread waits on the condition variable instead of in curl.
  Result<> ready = worker_->startCurl();
  worker_->thread = std::thread([w = worker_.get(), ready = std::move(ready)] { w->run(ready); });
}

URLSession::~URLSession() {
  {
    std::lock_guard lock(worker_->mutex);
    worker_->stopping = true;
  }
  worker_->wake();
  worker_->thread.join();
  worker_->multi.reset();
  if (worker_->curlStarted) worker_->curl->global_cleanup();
}

URLSession& URLSession::shared() {
  // Destroyed among the static objects at exit, which stops the worker before curl goes away.
  static URLSession session;
  return session;
}

void URLSession::dataTask(Request request, Completion completion) {
  {
    std::lock_guard lock(worker_->mutex);
    if (!worker_->stopping) {
      worker_->incoming.push_back(Task{std::move(request), std::move(completion)});
      completion = nullptr;
    }
  }
  if (completion) {
    // Only while the process exits: there is no thread left to run it on.
    completion(sessionEnded());
    return;
  }
  worker_->wake();
}

}  // namespace vork::http
