#pragma once

#include <curl/curl.h>

#include "base/Error.h"

// libcurl, opened on first use instead of linked: a widget process that finds its month in the
// cache never downloads, and should not map curl with its TLS, Kerberos, LDAP and SSH libraries.
// Private to the URL session; only http/*.cpp include this header.
namespace vork::http {

// The curl functions the session calls, resolved once from libcurl.so.4. Named without the curl_
// prefix so that curl.h's type-checking macros for setopt and getinfo do not rewrite the calls.
struct CurlLibrary {
  CURLcode (*global_init)(long flags);
  void (*global_cleanup)();
  const char* (*easy_strerror)(CURLcode code);
  const char* (*multi_strerror)(CURLMcode code);
  void (*free_text)(void* text);

  CURLU* (*url)();
  void (*url_cleanup)(CURLU* handle);
  CURLUcode (*url_set)(CURLU* handle, CURLUPart part, const char* text, unsigned int flags);
  CURLUcode (*url_get)(const CURLU* handle, CURLUPart part, char** text, unsigned int flags);
  const char* (*url_strerror)(CURLUcode code);

  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL* easy);
  CURLcode (*easy_setopt)(CURL* easy, CURLoption option, ...);
  CURLcode (*easy_getinfo)(CURL* easy, CURLINFO info, ...);

  CURLM* (*multi_init)();
  CURLMcode (*multi_cleanup)(CURLM* multi);
  CURLMcode (*multi_add_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_perform)(CURLM* multi, int* running);
  CURLMsg* (*multi_info_read)(CURLM* multi, int* queued);
  CURLMcode (*multi_poll)(CURLM* multi, struct curl_waitfd* fds, unsigned int count, int timeoutMillis, int* ready);
  CURLMcode (*multi_wakeup)(CURLM* multi);
};

// The table, loaded by the first call (thread-safe); an error naming the library and what was
// wrong with it (dlerror's text, or the function it lacks) when libcurl.so.4 cannot be opened or
// lacks one of the functions, in which case nothing can be downloaded. The library stays mapped
// until the process ends.
Result<const CurlLibrary*> curlLibrary();

// The table for code that only runs once it was loaded (the deleters of curl's handles): a
// broken invariant otherwise.
const CurlLibrary& loadedCurlLibrary();

}  // namespace vork::http
