#pragma once

// Where a link or a new-window request goes, as a plain function of two addresses: the site's
// own pages stay in the shell, the rest of the web goes to the desktop's browser, and addresses
// that are no web page (mail, phone) go to the desktop's handler for them.

#include <optional>
#include <string>
#include <string_view>

namespace vork::app {

// An origin in normal form: scheme and host in lower case, the port always spelled out.
struct Origin {
  std::string scheme;
  std::string host;
  int port = 0;
  friend bool operator==(const Origin&, const Origin&) = default;
};

// The origin of an http or https address; none for any other scheme or a text without a host.
std::optional<Origin> originOf(std::string_view url);

enum class LinkKind {
  sameOrigin,   // a page of the site
  otherOrigin,  // another web site
  otherScheme,  // mailto:, tel: and the like: for the desktop's handler
  inPage,       // about:, data:, blob:, javascript:, file: WebKit's own, never for the desktop
};

LinkKind classifyLink(const Origin& site, std::string_view url);

// What the header bar says of the page at `url`, as a web app's window marks a page outside its
// scope: another web site's origin, its host with the port when it is not the scheme's own and
// the scheme when it is not the site's (example.org, 127.0.0.1:8081, http://example.org); empty
// for the site's own pages and WebKit's (about:, data:).
std::string originLabel(const Origin& site, std::string_view url);

// What becomes of a plain navigation (a link, a form, a script setting location).
enum class NavigationRoute {
  loadInShell,    // the view loads it, whichever web site it is on
  handToDesktop,  // the view stays; the desktop opens it
  refuse,         // the view stays; nothing opens (no user action asked for it)
};
NavigationRoute routeNavigation(LinkKind kind, bool userGesture);

// What becomes of a request for a new window (target=_blank, window.open): the shell has one view.
enum class NewWindowRoute {
  loadInShell,    // the site's own page, in the shell's view
  handToDesktop,  // another site to the browser, another scheme to its handler
  refuse,         // about:blank and friends: nothing to show
};
NewWindowRoute routeNewWindow(LinkKind kind);

}  // namespace vork::app
