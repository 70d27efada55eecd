// Fuzz harness: any bytes as the address of a link or a new-window request in the shell, classified
// for two sites (http on a loopback port, https on a name) and routed as the controller routes it.
//
// Properties, on every input:
// - sameOrigin only for an http(s) address whose origin is the site's, with no space or control
//   character in its host and port; a backslash is read as browsers read it in http(s) addresses,
//   as "/" (the same origin with every "\" turned "/");
// - a new window loads in the shell only for the site's own pages; any other web site or scheme is
//   handed to the desktop or refused;
// - another scheme (mailto:, tel:…) never loads in the shell: it goes to the desktop on a click and
//   is refused without one; WebKit's own (about:, data:, file:…) never go to the desktop;
// - an address that webview::URL takes, written back in its normal form, is the site's exactly when
//   the address is, keeps its scheme, port and plain host, and parses again to itself (for
//   addresses without a backslash or a second '@', which GLib reads as RFC 3986 does and
//   browsers do not).
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/LinkPolicy.h"
#include "tests/support/FuzzCheck.h"
#include "webview/URL.h"

using namespace vork::app;
using vork::fuzz::check;

namespace {

constexpr std::string_view kHarness = "link policy";

// The host and port as browsers find them: after "//", up to the path, query or fragment (a
// backslash starts the path too), after any user information.
std::string_view hostAndPortOf(std::string_view url) {
  const auto slashes = url.find("//");
  if (slashes == std::string_view::npos) return {};
  url.remove_prefix(slashes + 2);
  url = url.substr(0, url.find_first_of("/?#\\"));
  if (const auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  return url;
}

void checkFor(const Origin& site, std::string_view url) {
  const LinkKind kind = classifyLink(site, url);
  const auto origin = originOf(url);
  if (kind == LinkKind::sameOrigin) {
    check(origin && *origin == site, kHarness, "sameOrigin for an address of another origin", url);
    for (const char c : hostAndPortOf(url)) {
      const auto u = static_cast<unsigned char>(c);
      check(u > 0x20 && u != 0x7f, kHarness, "sameOrigin for a host with a space or control character", url);
    }
  }
  if (origin && *origin == site) check(kind == LinkKind::sameOrigin, kHarness, "the site's origin not sameOrigin", url);
  if (origin) {
    std::string slashed(url);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    check(originOf(slashed) == origin, kHarness, "an origin that a backslash read as a slash changes", url);
  }

  const NewWindowRoute window = routeNewWindow(kind);
  check((window == NewWindowRoute::loadInShell) == (kind == LinkKind::sameOrigin), kHarness,
        "a new window loads in the shell for anything but the site's pages", url);
  for (const bool gesture : {false, true}) {
    const NavigationRoute route = routeNavigation(kind, gesture);
    if (kind == LinkKind::otherScheme) {
      check(route == (gesture ? NavigationRoute::handToDesktop : NavigationRoute::refuse), kHarness,
            "another scheme not handed out on a click and refused without one", url);
    } else {
      check(route != NavigationRoute::handToDesktop, kHarness, "a web or WebKit address handed to the desktop", url);
    }
  }
  if (kind == LinkKind::inPage)
    check(window == NewWindowRoute::refuse, kHarness, "a new window for about:/data:/file:", url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const Origin sites[] = {{"http", "127.0.0.1", 8417}, {"https", "vork.example.org", 443}};
  for (const Origin& site : sites) checkFor(site, url);

  // webview::URL hands text to GLib, which stops at a NUL. GLib reads as RFC 3986 does where
  // browsers, and originOf with them, do not: a backslash is a character of the user information
  // to GLib and the path's start to them, and with two '@' GLib's host starts after the first,
  // theirs after the last. The readings are compared where they agree.
  if (url.find_first_of(std::string_view("\0\\", 2)) != std::string_view::npos) return 0;
  if (std::count(url.begin(), url.end(), '@') > 1) return 0;
  if (const auto parsed = vork::webview::URL::parse(url)) {
    const auto again = vork::webview::URL::parse(parsed->text());
    check(again.has_value() && again->text() == parsed->text(), kHarness, "a normal form that does not parse to itself",
          parsed->text());
    const auto before = originOf(url);
    const auto after = originOf(parsed->text());
    // GLib escapes what no host name holds ("1%227.0.0.1"), so hosts are compared only where they
    // are plain names and numbers; whether an address is the site's never changes.
    const auto plainHost = [](const std::string& host) {
      return std::all_of(host.begin(), host.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'; });
    };
    if (before && after) {
      check(before->scheme == after->scheme && before->port == after->port, kHarness,
            "a scheme or port that the normal form changes", url);
      if (plainHost(before->host) && plainHost(after->host))
        check(before->host == after->host, kHarness, "a host that the normal form changes", url);
    }
    for (const Origin& site : sites)
      check((before == site) == (after == site), kHarness, "the normal form is the site's and the address not", url);
  }
  return 0;
}
