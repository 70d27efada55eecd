#include "webview/URL.h"

#include "base/Handles.h"

namespace vork::webview {

Result<URL> URL::parse(std::string_view text) {
  const std::string owned(text);
  const auto invalid = [&](std::string why) {
    return fail(Error::failure("not a web address: '" + owned + "'", std::move(why)));
  };
  GError* error = nullptr;
  const auto uri = adoptUnique(g_uri_parse(owned.c_str(), G_URI_FLAGS_NONE, &error));
  const auto parseError = adoptUnique(error);
  if (!uri) return invalid(parseError && parseError->message ? parseError->message : "GLib cannot parse it");
  // An address the web view can open names a host; "mailto:" and friends do not.
  const std::string_view host = g_uri_get_host(uri.get()) ? g_uri_get_host(uri.get()) : "";
  if (host.empty()) return invalid("it names no host");
  // GLib lets spaces and control characters through in a host; no resolver would.
  for (const char c : host)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
      return invalid("its host holds a space or a control character");
  const auto normal = adoptUnique(g_uri_to_string(uri.get()));
  return URL(normal.get());
}

}  // namespace vork::webview
