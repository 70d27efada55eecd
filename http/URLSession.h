#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// A URL session: data tasks that GET one http or https resource each and hand the outcome to a
// completion, which runs exactly once per task on the session's own thread (never the caller's).
namespace vork::http {

// What kind of failure ended a transfer, for callers that act on it.
enum class Failure {
  badURL,            // not an absolute http or https URL; no request was made
  cannotConnect,     // refused, unreachable, or no name
  timedOut,          // no connection, or no progress, within the timeout interval
  tls,               // the peer's certificate or the handshake did not check out
  tooManyRedirects,  // more redirects than the session follows
  redirectRefused,   // a redirect to another scheme than allowed (https to http, or not http/https)
  tooLarge,          // the body passed the request's size limit
  transfer,          // anything else that broke the exchange
  sessionEnded,      // the process is ending; the task was dropped unfinished
};

struct Request {
  std::string url;
  // The connection must be made, and then the transfer must move, within every interval.
  std::chrono::milliseconds timeoutInterval{std::chrono::seconds(60)};
  // A body larger than this is a failed transfer, so a wrong answer cannot exhaust memory.
  std::size_t maxBodyBytes = 16 * 1024 * 1024;
  // A PEM file of certificates to trust instead of the system's. Peers are verified either way;
  // this lets a test trust its own server.
  std::string trustedCertificatesFile;
};

// A transfer that completed: whatever the server answered, an error page too.
struct Response {
  long status = 0;   // the final HTTP status
  std::string body;  // the body bytes, as they came
};

// A transfer that did not complete, and why.
struct TransferFailure {
  Failure kind = Failure::transfer;
  // curl's CURLE_… number for a transfer that curl ran and that failed; 0 when curl ran none (the
  // URL was refused before, the transfer could not be set up, the session ended).
  int curlCode = 0;
  // Why, for people: curl's own text for the transfer (its error buffer, else curl_easy_strerror's
  // text for the code), or the reason the transfer never ran.
  std::string text;

  // "curl error 7: Failed to connect to ...", or the text alone when curl ran no transfer.
  std::string message() const;
};

// What a data task hands its completion.
using Outcome = std::expected<Response, TransferFailure>;
using Completion = std::function<void(Outcome)>;

// True for the absolute http and https URLs that a data task accepts.
bool isFetchableURL(std::string_view url);

class URLSession {
 public:
  // The process's shared session, started on first use and stopped at exit: tasks still running
  // then complete with Failure::sessionEnded.
  static URLSession& shared();

  // Starts a GET with no added header and no body, following at most five redirects and never
  // from https to plain http. The completion runs once, on the session's thread.
  void dataTask(Request request, Completion completion);

  URLSession(const URLSession&) = delete;
  URLSession& operator=(const URLSession&) = delete;
  ~URLSession();

 private:
  URLSession();
  struct Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace vork::http
