#include "http/URLSession.h"

#include "base/Error.h"
#include "http/CurlLibrary.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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

enum class Scheme { http, https };

// The scheme of an absolute http or https URL with a host; nothing for anything else.
// Without libcurl nothing is fetchable: no task could run.
std::optional<Scheme> fetchableScheme(std::string_view url) {
  const auto loaded = curlLibrary();
  if (!loaded) return std::nullopt;
  const CurlLibrary* curl = *loaded;
  URLPtr handle(curl->url());
  if (!handle) return std::nullopt;
  const std::string text(url);
  if (curl->url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* rawScheme = nullptr;
  char* rawHost = nullptr;
  const bool gotScheme = curl->url_get(handle.get(), CURLUPART_SCHEME, &rawScheme, 0) == CURLUE_OK;
  CurlText scheme(rawScheme);
  const bool gotHost = curl->url_get(handle.get(), CURLUPART_HOST, &rawHost, 0) == CURLUE_OK;
  CurlText host(rawHost);
  if (!gotScheme || !gotHost || host == nullptr || *host == '\0') return std::nullopt;
  // curl hands the scheme back in lower case.
  const std::string_view name(scheme.get());
  if (name == "https") return Scheme::https;
  if (name == "http") return Scheme::http;
  return std::nullopt;
}

Failure failureOf(CURLcode code, bool tooLarge) {
  switch (code) {
    case CURLE_OK:
      return Failure::none;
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

Response failed(Failure failure, std::string message) {
  return Response{.body = std::nullopt, .status = 0, .failure = failure, .message = std::move(message)};
}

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

// Sets every option of a task's GET; false when curl refused one of them.
bool configure(const CurlLibrary& curl, Transfer& transfer, const Request& request, Scheme scheme) {
  CURL* easy = transfer.easy.get();
  using std::chrono::ceil;
  using std::chrono::seconds;
  const long intervalMillis = std::max<long>(1, static_cast<long>(request.timeoutInterval.count()));
  const long intervalSeconds = std::max<long>(1, static_cast<long>(ceil<seconds>(request.timeoutInterval).count()));
  bool ok = true;
  auto set = [&](CURLcode rc) { ok = ok && rc == CURLE_OK; };
  set(curl.easy_setopt(easy, CURLOPT_URL, request.url.c_str()));
  set(curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L));
  set(curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
  // Never step down from https: a redirect may only keep or raise the protection.
  set(curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, scheme == Scheme::https ? "https" : "http,https"));
  set(curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L));
  set(curl.easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects));
  // The timeout interval: the connection within one interval, and then at least one byte in every
  // interval (an average under 1 byte/s over the interval ends the transfer).
  set(curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, intervalMillis));
  set(curl.easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L));
  set(curl.easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, intervalSeconds));
  set(curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
  if (!request.trustedCertificatesFile.empty()) {
    set(curl.easy_setopt(easy, CURLOPT_CAINFO, request.trustedCertificatesFile.c_str()));
    set(curl.easy_setopt(easy, CURLOPT_CAPATH, nullptr));
  }
  // Timeouts by the multi handle's clock, not by signals, which would hit other threads.
  set(curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
  set(curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody));
  set(curl.easy_setopt(easy, CURLOPT_WRITEDATA, &transfer));
  set(curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText.data()));
  set(curl.easy_setopt(easy, CURLOPT_PRIVATE, &transfer));
  return ok;
}

struct Task {
  Request request;
  Completion completion;
};

}  // namespace

bool isFetchableURL(std::string_view url) { return fetchableScheme(url).has_value(); }

struct URLSession::Worker {
  Result<const CurlLibrary*> loaded = curlLibrary();  // an error when libcurl is missing: every task fails
  const CurlLibrary* curl = loaded.value_or(nullptr);
  MultiPtr multi;  // only with curl
  std::mutex mutex;
  std::condition_variable arrivals;  // wakes the thread when there is no curl to wait in
  std::vector<Task> incoming;        // guarded by mutex
  bool stopping = false;             // guarded by mutex
  std::thread thread;

  void run();
  void failEveryTask();
  void wake();
  void start(Task task, std::unordered_map<CURL*, std::unique_ptr<Transfer>>& active);
  void finish(CURLMsg* message, std::unordered_map<CURL*, std::unique_ptr<Transfer>>& active);
};

void URLSession::Worker::start(Task task, std::unordered_map<CURL*, std::unique_ptr<Transfer>>& active) {
  const auto scheme = fetchableScheme(task.request.url);
  if (!scheme) {
    task.completion(failed(Failure::badURL, "not an absolute http or https URL: " + task.request.url));
    return;
  }
  auto transfer = std::make_unique<Transfer>();
  transfer->easy.reset(curl->easy_init());
  transfer->maxBodyBytes = task.request.maxBodyBytes;
  transfer->completion = std::move(task.completion);
  if (!transfer->easy || !configure(*curl, *transfer, task.request, *scheme) ||
      curl->multi_add_handle(multi.get(), transfer->easy.get()) != CURLM_OK) {
    transfer->completion(failed(Failure::transfer, "could not set up the transfer"));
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

  Response response;
  response.failure = failureOf(result, transfer->tooLarge);
  if (response.failure == Failure::none) {
    curl->easy_getinfo(transfer->easy.get(), CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(transfer->body);
  } else {
    response.message = transfer->errorText[0] != '\0' ? std::string(transfer->errorText.data())
                                                      : std::string(curl->easy_strerror(result));
  }
  Completion completion = std::move(transfer->completion);
  transfer.reset();
  completion(std::move(response));
}

// Without libcurl the thread still completes every task once, on itself, as a failed transfer.
void URLSession::Worker::failEveryTask() {
  const std::string reason = loaded.error().message();
  std::unique_lock lock(mutex);
  for (;;) {
    arrivals.wait(lock, [this] { return stopping || !incoming.empty(); });
    std::vector<Task> arrived;
    arrived.swap(incoming);
    const bool stop = stopping;
    lock.unlock();
    for (Task& task : arrived) {
      task.completion(stop ? failed(Failure::sessionEnded, "the session has ended")
                           : failed(Failure::transfer, reason));
    }
    if (stop) return;
    lock.lock();
  }
}

void URLSession::Worker::run() {
  if (curl == nullptr) {
    failEveryTask();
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
      for (Task& task : arrived) task.completion(failed(Failure::sessionEnded, "the session has ended"));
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
    transfer->completion(failed(Failure::sessionEnded, "the session has ended"));
  }
}

// Called after `incoming` or `stopping` changed, outside the mutex.
void URLSession::Worker::wake() {
  if (curl != nullptr) {
    curl->multi_wakeup(multi.get());
  } else {
    arrivals.notify_one();
  }
}

URLSession::URLSession() : worker_(std::make_unique<Worker>()) {
  if (const CurlLibrary* curl = worker_->curl) {
    // Thread-safe since curl 7.84; here it runs once, under the shared session's static guard.
    curl->global_init(CURL_GLOBAL_DEFAULT);
    worker_->multi.reset(curl->multi_init());
    if (!worker_->multi) fatal("curl_multi_init failed");
  }
  worker_->thread = std::thread([w = worker_.get()] { w->run(); });
}

URLSession::~URLSession() {
  {
    std::lock_guard lock(worker_->mutex);
    worker_->stopping = true;
  }
  worker_->wake();
  worker_->thread.join();
  worker_->multi.reset();
  if (worker_->curl != nullptr) worker_->curl->global_cleanup();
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
    completion(failed(Failure::sessionEnded, "the session has ended"));
    return;
  }
  worker_->wake();
}

}  // namespace vork::http
