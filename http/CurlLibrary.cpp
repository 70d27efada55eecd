#include "http/CurlLibrary.h"

#include <dlfcn.h>

#include <string>

namespace vork::http {

namespace {

// The soname of the curl 7/8 ABI, the one curl.h describes.
constexpr const char* kSoname = "libcurl.so.4";

struct Loaded {
  CurlLibrary table{};
  bool complete = false;
  std::string problem;
};

// Resolves `name` into `slot`; false (and the reason in `problem`) when the library lacks it.
template <typename Function>
bool resolve(void* library, const char* name, Function*& slot, std::string& problem) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) {
    problem = std::string(kSoname) + " has no " + name;
    return false;
  }
  // POSIX guarantees that a dlsym address of a function converts to a function pointer.
  slot = reinterpret_cast<Function*>(symbol);
  return true;
}

Loaded load() {
  Loaded loaded;
  // Never closed: the session may run until the process exits, and curl keeps global state.
  void* library = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    loaded.problem = reason != nullptr ? reason : std::string(kSoname) + " could not be opened";
    return loaded;
  }
  CurlLibrary& t = loaded.table;
  std::string& p = loaded.problem;
  loaded.complete =
      resolve(library, "curl_global_init", t.global_init, p) &&
      resolve(library, "curl_global_cleanup", t.global_cleanup, p) &&
      resolve(library, "curl_easy_strerror", t.easy_strerror, p) && resolve(library, "curl_free", t.free_text, p) &&
      resolve(library, "curl_url", t.url, p) && resolve(library, "curl_url_cleanup", t.url_cleanup, p) &&
      resolve(library, "curl_url_set", t.url_set, p) && resolve(library, "curl_url_get", t.url_get, p) &&
      resolve(library, "curl_easy_init", t.easy_init, p) &&
      resolve(library, "curl_easy_cleanup", t.easy_cleanup, p) &&
      resolve(library, "curl_easy_setopt", t.easy_setopt, p) &&
      resolve(library, "curl_easy_getinfo", t.easy_getinfo, p) &&
      resolve(library, "curl_multi_init", t.multi_init, p) &&
      resolve(library, "curl_multi_cleanup", t.multi_cleanup, p) &&
      resolve(library, "curl_multi_add_handle", t.multi_add_handle, p) &&
      resolve(library, "curl_multi_remove_handle", t.multi_remove_handle, p) &&
      resolve(library, "curl_multi_perform", t.multi_perform, p) &&
      resolve(library, "curl_multi_info_read", t.multi_info_read, p) &&
      resolve(library, "curl_multi_poll", t.multi_poll, p) &&
      resolve(library, "curl_multi_wakeup", t.multi_wakeup, p);
  return loaded;
}

const Loaded& loaded() {
  static const Loaded once = load();
  return once;
}

}  // namespace

const CurlLibrary* curlLibrary() {
  const Loaded& l = loaded();
  return l.complete ? &l.table : nullptr;
}

const char* curlLibraryProblem() { return loaded().problem.c_str(); }

}  // namespace vork::http
