#include "webview/URL.h"

#include "base/Handles.h"

namespace vork::webview {

std::optional<URL> URL::parse(std::string_view text) {
  const std::string owned(text);
  GError* error = nullptr;
  const auto uri = adoptUnique(g_uri_parse(owned.c_str(), G_URI_FLAGS_NONE, &error));
  const auto parseError = adoptUnique(error);
  if (!uri) return std::nullopt;
  // An address the web view can open names a host; "mailto:" and friends do not.
  const std::string_view host = g_uri_get_host(uri.get()) ? g_uri_get_host(uri.get()) : "";
  if (host.empty()) return std::nullopt;
  // GLib lets spaces and control characters through in a host; no resolver would.
  for (const char c : host)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
  const auto normal = adoptUnique(g_uri_to_string(uri.get()));
  return URL(normal.get());
}

}  // namespace vork::webview
