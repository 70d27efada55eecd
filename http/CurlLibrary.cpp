#include "http/CurlLibrary.h"

#include <dlfcn.h>

#include <string>

namespace vork::http {

namespace {

// The soname of the curl 7/8 ABI, the one curl.h describes.
constexpr const char* kSoname = "libcurl.so.4";

Error loadError(std::string why) { return Error::failure(std::string("cannot load ") + kSoname, std::move(why)); }

// dlerror's text for the last failed dl call, or `otherwise` when it has none.
std::string dlProblem(std::string otherwise) {
  const char* text = dlerror();
  return text != nullptr ? std::string(text) : std::move(otherwise);
}

// Resolves `name` into `slot`; an error naming the function when the library lacks it.
template <typename Function>
Result<> resolve(void* library, const char* name, Function*& slot) {
  dlerror();  // so that the text read below is this call's
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) return fail(loadError(dlProblem(std::string("it has no ") + name)));
  // POSIX guarantees that a dlsym address of a function converts to a function pointer.
  slot = reinterpret_cast<Function*>(symbol);
  return {};
}

Result<CurlLibrary> load() {
  // Never closed: the session may run until the process exits, and curl keeps global state.
  void* library = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return fail(loadError(dlProblem("the dynamic loader gave no reason")));
  CurlLibrary t{};
  TRY(resolve(library, "curl_global_init", t.global_init));
  TRY(resolve(library, "curl_global_cleanup", t.global_cleanup));
  TRY(resolve(library, "curl_easy_strerror", t.easy_strerror));
  TRY(resolve(library, "curl_multi_strerror", t.multi_strerror));
  TRY(resolve(library, "curl_free", t.free_text));
  TRY(resolve(library, "curl_url", t.url));
  TRY(resolve(library, "curl_url_cleanup", t.url_cleanup));
  TRY(resolve(library, "curl_url_set", t.url_set));
  TRY(resolve(library, "curl_url_get", t.url_get));
  TRY(resolve(library, "curl_url_strerror", t.url_strerror));
  TRY(resolve(library, "curl_easy_init", t.easy_init));
  TRY(resolve(library, "curl_easy_cleanup", t.easy_cleanup));
  TRY(resolve(library, "curl_easy_setopt", t.easy_setopt));
  TRY(resolve(library, "curl_easy_getinfo", t.easy_getinfo));
  TRY(resolve(library, "curl_multi_init", t.multi_init));
  TRY(resolve(library, "curl_multi_cleanup", t.multi_cleanup));
  TRY(resolve(library, "curl_multi_add_handle", t.multi_add_handle));
  TRY(resolve(library, "curl_multi_remove_handle", t.multi_remove_handle));
  TRY(resolve(library, "curl_multi_perform", t.multi_perform));
  TRY(resolve(library, "curl_multi_info_read", t.multi_info_read));
  TRY(resolve(library, "curl_multi_poll", t.multi_poll));
  TRY(resolve(library, "curl_multi_wakeup", t.multi_wakeup));
  return t;
}

const Result<CurlLibrary>& loaded() {
  static const Result<CurlLibrary> once = load();
  return once;
}

}  // namespace

Result<const CurlLibrary*> curlLibrary() {
  const Result<CurlLibrary>& l = loaded();
  if (!l) return fail(l.error());
  return &*l;
}

const CurlLibrary& loadedCurlLibrary() {
  const Result<CurlLibrary>& l = loaded();
  if (!l) fatal("a curl handle exists although libcurl did not load");
  return *l;
}

}  // namespace vork::http
