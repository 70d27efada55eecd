#include "app/LinkPolicy.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vork::app {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":".
std::optional<std::string> schemeOf(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return std::nullopt;
  for (const char c : url.substr(0, colon))
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  return lower(url.substr(0, colon));
}

}  // namespace

std::optional<Origin> originOf(std::string_view url) {
  const auto scheme = schemeOf(url);
  if (!scheme || (*scheme != "http" && *scheme != "https")) return std::nullopt;
  std::string_view rest = url.substr(scheme->size() + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  // A backslash ends the authority too: browsers read it as "/" in http(s) addresses, so
  // "http://evil.example\@site/" is on evil.example, whatever follows the "@".
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  // The port follows the last colon, unless that colon is inside an IPv6 literal.
  std::string_view host = authority;
  std::string_view port;
  if (const auto colon = authority.rfind(':');
      colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  int number = *scheme == "https" ? 443 : 80;
  if (!port.empty()) {
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (ec != std::errc() || end != port.data() + port.size() || number < 0 || number > 65535) return std::nullopt;
  }
  return Origin{*scheme, lower(host), number};
}

LinkKind classifyLink(const Origin& site, std::string_view url) {
  const auto scheme = schemeOf(url);
  // A relative or broken address never leaves WebKit; it resolves it against the page or fails.
  if (!scheme) return LinkKind::inPage;
  if (*scheme == "http" || *scheme == "https") {
    const auto origin = originOf(url);
    return origin && *origin == site ? LinkKind::sameOrigin : LinkKind::otherOrigin;
  }
  // file: stays with WebKit too: a web page must never get a local file opened (or run) for it.
  for (const char* own : {"about", "data", "blob", "javascript", "file"})
    if (*scheme == own) return LinkKind::inPage;
  return LinkKind::otherScheme;
}

std::string originLabel(const Origin& site, std::string_view url) {
  if (classifyLink(site, url) != LinkKind::otherOrigin) return {};
  const auto origin = originOf(url);
  if (!origin) return {};
  const int ownPort = origin->scheme == "https" ? 443 : 80;
  std::string label = origin->port == ownPort ? origin->host : origin->host + ':' + std::to_string(origin->port);
  // The scheme only when it is not the site's: a plain-http page of the site's own host must not
  // read like the site.
  return origin->scheme == site.scheme ? label : origin->scheme + "://" + label;
}

NavigationRoute routeNavigation(LinkKind kind, bool userGesture) {
  switch (kind) {
    case LinkKind::sameOrigin:
    case LinkKind::otherOrigin:
    case LinkKind::inPage:
      return NavigationRoute::loadInShell;
    case LinkKind::otherScheme:
      // Like a browser, a page may start the mail program only when the user clicked something:
      // a hidden frame or a timer must not.
      return userGesture ? NavigationRoute::handToDesktop : NavigationRoute::refuse;
  }
  return NavigationRoute::refuse;
}

NewWindowRoute routeNewWindow(LinkKind kind) {
  switch (kind) {
    case LinkKind::sameOrigin:
      return NewWindowRoute::loadInShell;
    case LinkKind::otherOrigin:
    case LinkKind::otherScheme:
      return NewWindowRoute::handToDesktop;
    case LinkKind::inPage:
      return NewWindowRoute::refuse;
  }
  return NewWindowRoute::refuse;
}

}  // namespace vork::app
