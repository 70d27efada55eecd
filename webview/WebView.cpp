#include "webview/WebView.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "appkit/Gpu.h"
#include "appkit/ViewNative.h"
#include "base/Handles.h"
#include "webview/SwipeRepaint.h"
#include "webview/UserGestures.h"

// A boxed type with its own reference count, not a GObject; we only ever hold one reference.
template <>
struct vork::FreeTraits<WebKitUserStyleSheet> {
  static void free(WebKitUserStyleSheet* p) { webkit_user_style_sheet_unref(p); }
};

namespace vork::webview {

namespace {

// Rubber-band bouncing at the page's edges has no switch of its own in WebKitGTK; the CSS
// property that pages use to turn it off does it, as a user style. Only on the top frame's root,
// and only vertically: on a frame inside the page it would also stop that frame's scrolling from
// carrying on into the page (a site that sets it there still wins, a user style being weaker than
// the site's), and the root's horizontal value is what browsers read to leave the history swipe
// to the page (Chromium turns its swipe off for `overscroll-behavior-x: none`).
constexpr const char* kNoBounceCSS = ":root{overscroll-behavior-y:none}";

WebKitWebView* webViewOf(GtkWidget* widget) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
  return WEBKIT_WEB_VIEW(widget);
#pragma GCC diagnostic pop
}

Ref<WebKitNetworkSession> makeSession(const WebsiteDataStore& store) {
  std::error_code ignored;  // WebKit creates what is missing; this only spares it a level
  std::filesystem::create_directories(store.dataDirectory, ignored);
  auto session = Ref<WebKitNetworkSession>::adopt(
      webkit_network_session_new(store.dataDirectory.c_str(), store.cacheDirectory.c_str()));
  // Without a storage file, cookies would live only as long as the process.
  webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session.get()),
                                               store.cookieFile().c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return session;
}

// Without a GPU, WebKit's accelerated compositing draws every layer with Mesa's software GL in
// the web process: measured here, that costs about 70 MB of PSS over WebKit's non-composited
// painting of the same page, and is no faster. With a GPU, WebKit's default (always) stays, and
// so does whatever WebKit's own compositing variables ask for: like GSK_RENDERER for GTK, they
// are the word of whoever set them.
void chooseAcceleration(WebKitSettings* settings) {
  if (g_getenv("WEBKIT_FORCE_COMPOSITING_MODE") || g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE")) return;
  switch (appkit::gpuRenderNode()) {
    case appkit::GpuRenderNode::absent:
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
      break;
    case appkit::GpuRenderNode::present:
      break;
  }
}

std::unique_ptr<appkit::View::Native> makeWidget(WebKitNetworkSession* session) {
  auto contents = Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  auto settings = Ref<WebKitSettings>::adopt(webkit_settings_new());
  chooseAcceleration(settings.get());
  GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "user-content-manager",
                                              contents.get(), "settings", settings.get(), nullptr));
  return std::make_unique<appkit::View::Native>(appkit::View::Native{Ref<GtkWidget>::adopt(widget)});
}

gboolean goBackShortcut(GtkWidget* widget, GVariant*, gpointer) {
  webkit_web_view_go_back(webViewOf(widget));
  return TRUE;
}

gboolean goForwardShortcut(GtkWidget* widget, GVariant*, gpointer) {
  webkit_web_view_go_forward(webViewOf(widget));
  return TRUE;
}

// Mouse buttons 8 and 9 are "back" and "forward" on X11 and Wayland alike.
void mouseButtonPressed(GtkGestureClick* gesture, int, double, double, gpointer) {
  GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
  switch (gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture))) {
    case 8:
      webkit_web_view_go_back(webViewOf(widget));
      break;
    case 9:
      webkit_web_view_go_forward(webViewOf(widget));
      break;
    default:
      break;
  }
}

void addDesktopNavigation(GtkWidget* widget) {
  GtkEventController* shortcuts = gtk_shortcut_controller_new();
  gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts),
                                       gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Left, GDK_ALT_MASK),
                                                        gtk_callback_action_new(&goBackShortcut, nullptr, nullptr)));
  gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts),
                                       gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Right, GDK_ALT_MASK),
                                                        gtk_callback_action_new(&goForwardShortcut, nullptr, nullptr)));
  gtk_widget_add_controller(widget, shortcuts);

  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);  // every button; we pick 8 and 9
  g_signal_connect(click, "pressed", G_CALLBACK(&mouseButtonPressed), nullptr);
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(click));
}

std::string uriOf(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri ? uri : "";
}

NavigationAction navigationAction(WebKitNavigationAction* action) {
  return {uriOf(action), webkit_navigation_action_is_user_gesture(action) != FALSE};
}

NavigationResponse navigationResponse(WebKitResponsePolicyDecision* decision) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  NavigationResponse out;
  if (const char* uri = webkit_uri_response_get_uri(response)) out.url = uri;
  if (const char* type = webkit_uri_response_get_mime_type(response)) out.mimeType = type;
  out.canShowMIMEType = webkit_response_policy_decision_is_mime_type_supported(decision) != FALSE;
  if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response))
    if (const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition"))
      out.contentDisposition = disposition;
  return out;
}

void deliver(GObject* source, GAsyncResult* asyncResult, gpointer data) {
  std::unique_ptr<ScriptCompletion> completion(static_cast<ScriptCompletion*>(data));
  GError* rawError = nullptr;
  JSCValue* raw = webkit_web_view_evaluate_javascript_finish(webViewOf(GTK_WIDGET(source)), asyncResult, &rawError);
  auto value = Ref<JSCValue>::adopt(raw);
  auto error = adoptUnique(rawError);
  if (error) {
    (*completion)(fail(Error::failure("the script failed", error->message ? error->message : "WebKit gave no reason")));
    return;
  }
  ScriptValue result;
  if (value && jsc_value_is_string(value.get())) {
    result.kind = ResultKind::text;
    result.text = adoptUnique(jsc_value_to_string(value.get())).get();
  } else if (value && !jsc_value_is_null(value.get()) && !jsc_value_is_undefined(value.get())) {
    result.kind = ResultKind::other;
  }
  (*completion)(result);
}

}  // namespace

struct WebView::State {
  Ref<WebKitNetworkSession> session;
  WebKitWebView* view = nullptr;  // borrowed from View::native()
  Unique<WebKitUserStyleSheet> noBounce;
  bool loadFailed = false;  // the current load failed, or is WebKit's error page for one
  // After a failure WebKit loads its own error page for the failing address: that load starts
  // right after the failure and finishes like any other, but no page of the site finished.
  std::string errorPageURI;
  guint timeout = 0;  // fails the current load when its server has not answered in time
  // The timeout of a load that load() asked for and WebKit has not started yet. The clock
  // starts with the load itself: starting WebKit's web process first can take a while.
  std::optional<Seconds> pendingTimeout;

  void startTimeout(WebView* self, Seconds interval) {
    const double ms = interval.count() * 1000.0;
    if (!(ms > 0)) return;
    timeout = g_timeout_add(
        static_cast<guint>(std::min(ms, 4.0e9)),
        +[](gpointer data) -> gboolean {
          auto* owner = static_cast<WebView*>(data);
          owner->state_->timeout = 0;
          webkit_web_view_stop_loading(owner->state_->view);  // reported as a failed load
          return G_SOURCE_REMOVE;
        },
        self);
  }

  void cancelTimeout() {
    if (timeout) g_source_remove(timeout);
    timeout = 0;
  }

  static void loadChanged(WebView* self, WebKitLoadEvent event) {
    State& s = *self->state_;
    switch (event) {
      case WEBKIT_LOAD_STARTED: {
        const char* uri = webkit_web_view_get_uri(s.view);
        s.loadFailed = !s.errorPageURI.empty() && uri && s.errorPageURI == uri;
        s.errorPageURI.clear();
        s.cancelTimeout();
        if (s.pendingTimeout) s.startTimeout(self, *std::exchange(s.pendingTimeout, std::nullopt));
        break;
      }
      case WEBKIT_LOAD_REDIRECTED:
        break;
      case WEBKIT_LOAD_COMMITTED:
        s.cancelTimeout();
        s.gestures.clear();
        if (self->delegate_) self->delegate_->webViewDidCommitNavigation(*self);
        break;
      case WEBKIT_LOAD_FINISHED:
        s.cancelTimeout();
        if (!s.loadFailed && self->delegate_) self->delegate_->webViewDidFinishNavigation(*self);
        break;
    }
  }

  // The failures for which WebKit shows no error page (it leaves the view as it was).
  static gboolean decidePolicy(WebView* self, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    NavigationDelegate* delegate = self->delegate_;
    if (!delegate) return FALSE;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        NavigationAction asked = navigationAction(action);
        switch (delegate->decidePolicyForNavigationAction(*self, asked)) {
          case NavigationActionPolicy::allow:
            if (asked.userGesture) self->state_->gestures.record(std::move(asked.url));
            return FALSE;  // WebKit's own rules go on
          case NavigationActionPolicy::cancel:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        // Let it through to "create", which window.open reaches directly: one place decides both.
        return FALSE;
      case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        switch (delegate->decidePolicyForNavigationResponse(
            *self, navigationResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision)))) {
          case NavigationResponsePolicy::allow:
            return FALSE;
          case NavigationResponsePolicy::cancel:
            webkit_policy_decision_ignore(decision);
            return TRUE;
          case NavigationResponsePolicy::download:
            webkit_policy_decision_download(decision);
            return TRUE;
        }
        return FALSE;
    }
#pragma GCC diagnostic pop
    return FALSE;
  }

  // The shell has one view: a new window is never made here, only reported. A delegate that loads
  // the address in this view loads it as the view's own navigation, without the gesture: the
  // gesture is kept here for a download that comes of it.
  static GtkWidget* create(WebView* self, WebKitNavigationAction* action) {
    if (!self->delegate_) return nullptr;
    const NavigationAction asked = navigationAction(action);
    if (asked.userGesture) self->state_->gestures.record(asked.url);
    self->delegate_->webViewDidRequestNewWindow(*self, asked);
    return nullptr;
  }

  // Notifications, location, camera, microphone, pointer lock …: the shell has no screen to ask
  // the user on, and the site needs none of them, so every request is refused without a dialog.
  static gboolean permissionRequest(WebView*, WebKitPermissionRequest* request) {
    webkit_permission_request_deny(request);
    return TRUE;
  }

  std::vector<Ref<WebKitDownload>> downloads;  // in progress; their signals point at the view
  UserGestures gestures;                       // where the user's gestures on this page led

  // Every download passes here, however it came, before WebKit asks where to save it. Its request
  // is that of the navigation it came from, after any redirects.
  static void downloadStarted(WebView* self, WebKitDownload* download) {
    WebKitURIRequest* asked = webkit_download_get_request(download);
    const char* uri = asked ? webkit_uri_request_get_uri(asked) : nullptr;
    DownloadRequest request{uri ? uri : "", false};
    request.userGesture = self->state_->gestures.take(request.url);
    const DownloadPolicy policy =
        self->delegate_ ? self->delegate_->decidePolicyForDownload(*self, request) : DownloadPolicy::refuse;
    switch (policy) {
      case DownloadPolicy::allow:
        break;
      case DownloadPolicy::refuse:
        // Cancelled here, before it has a destination, it writes nothing: WebKit never asks
        // where to save it (measured), it only fails and finishes.
        webkit_download_cancel(download);
        return;
    }
    self->state_->downloads.push_back(Ref<WebKitDownload>::retain(download));
    g_signal_connect_swapped(download, "decide-destination", G_CALLBACK(&State::decideDestination), self);
    g_signal_connect_swapped(download, "finished", G_CALLBACK(&State::downloadFinished), self);
  }

  static gboolean decideDestination(WebView* self, const char* suggested, WebKitDownload* download) {
    const auto destination =
        self->delegate_ ? self->delegate_->downloadDestination(*self, suggested ? suggested : "") : std::nullopt;
    if (!destination) {
      webkit_download_cancel(download);
      return TRUE;
    }
    std::error_code ignored;  // a folder that cannot be made fails the download, which says so
    std::filesystem::create_directories(destination->parent_path(), ignored);
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, destination->c_str());
    return TRUE;
  }

  // Comes after "failed" too: the one place where a download ends.
  static void downloadFinished(WebView* self, WebKitDownload* download) {
    auto& list = self->state_->downloads;
    const char* destination = webkit_download_get_destination(download);
    if (destination && self->delegate_) self->delegate_->downloadDidEnd(*self, destination);
    g_signal_handlers_disconnect_by_data(download, self);
    std::erase_if(list, [&](const Ref<WebKitDownload>& d) { return d.get() == download; });
  }

  static bool showsErrorPage(const GError* error) {
    return !(g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
             g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
             g_error_matches(error, WEBKIT_MEDIA_ERROR, WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD));
  }

  static gboolean loadFailedSignal(WebView* self, WebKitLoadEvent, const char* failingURI, GError* error) {
    State& s = *self->state_;
    s.loadFailed = true;
    if (failingURI && error && showsErrorPage(error)) s.errorPageURI = failingURI;
    s.cancelTimeout();
    if (self->delegate_)
      self->delegate_->webViewDidFailNavigation(*self, error && error->message ? error->message : "");
    return FALSE;  // let WebKit show its error page, as the shell has none of its own
  }
};

WebView::WebView(const WebViewConfiguration& configuration)
    : View(makeWidget(makeSession(configuration.websiteDataStore).get())), state_(std::make_unique<State>()) {
  state_->view = webViewOf(native().widget.get());
  // The view holds its session; the copy here only documents that the two live together.
  state_->session = Ref<WebKitNetworkSession>::retain(webkit_web_view_get_network_session(state_->view));
  g_signal_connect_swapped(state_->view, "load-changed", G_CALLBACK(&State::loadChanged), this);
  g_signal_connect_swapped(state_->view, "load-failed", G_CALLBACK(&State::loadFailedSignal), this);
  g_signal_connect_swapped(state_->view, "decide-policy", G_CALLBACK(&State::decidePolicy), this);
  g_signal_connect_swapped(state_->view, "create", G_CALLBACK(&State::create), this);
  g_signal_connect_swapped(state_->view, "permission-request", G_CALLBACK(&State::permissionRequest), this);
  g_signal_connect_swapped(state_->session.get(), "download-started", G_CALLBACK(&State::downloadStarted), this);
  addDesktopNavigation(native().widget.get());
  repaintOnScrollInput(state_->view);
}

WebView::~WebView() {
  state_->cancelTimeout();
  g_signal_handlers_disconnect_by_data(state_->view, this);
  g_signal_handlers_disconnect_by_data(state_->session.get(), this);
  for (const auto& download : state_->downloads) g_signal_handlers_disconnect_by_data(download.get(), this);
}

void WebView::setBounces(Bounces bounces) {
  WebKitUserContentManager* contents = webkit_web_view_get_user_content_manager(state_->view);
  switch (bounces) {
    case Bounces::on:
      if (state_->noBounce) webkit_user_content_manager_remove_style_sheet(contents, state_->noBounce.get());
      state_->noBounce.reset();
      break;
    case Bounces::off:
      if (state_->noBounce) return;
      state_->noBounce.reset(webkit_user_style_sheet_new(kNoBounceCSS, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr));
      webkit_user_content_manager_add_style_sheet(contents, state_->noBounce.get());
      break;
  }
}

void WebView::setBackForwardGestures(BackForwardGestures gestures) {
  webkit_settings_set_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(state_->view),
                                                              gestures == BackForwardGestures::on);
}

BackForwardGestures WebView::backForwardGestures() const {
  return webkit_settings_get_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(state_->view))
             ? BackForwardGestures::on
             : BackForwardGestures::off;
}

void WebView::load(const URLRequest& request) {
  // CachePolicy has one value, the protocol's own rules, which is what WebKit does anyway.
  state_->cancelTimeout();
  state_->pendingTimeout = request.timeoutInterval;
  webkit_web_view_load_uri(state_->view, request.url.c_str());
}

void WebView::evaluateJavaScript(std::string_view script, ScriptCompletion completion) {
  if (!completion) {
    webkit_web_view_evaluate_javascript(state_->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
    return;
  }
  auto* held = new ScriptCompletion(std::move(completion));
  webkit_web_view_evaluate_javascript(state_->view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, &deliver, held);
}

void WebView::setBackgroundColor(Color color) {
  const GdkRGBA rgba{static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue),
                     static_cast<float>(color.alpha)};
  webkit_web_view_set_background_color(state_->view, &rgba);
}

std::string WebView::currentURL() const {
  const char* uri = webkit_web_view_get_uri(state_->view);
  return uri ? uri : "";
}

void WebView::reload() { webkit_web_view_reload(state_->view); }
void WebView::reloadBypassingCache() { webkit_web_view_reload_bypass_cache(state_->view); }

bool WebView::stopLoading() {
  if (!webkit_web_view_is_loading(state_->view)) return false;
  webkit_web_view_stop_loading(state_->view);
  return true;
}

void WebView::setZoom(double zoom) { webkit_web_view_set_zoom_level(state_->view, zoom); }
double WebView::zoom() const { return webkit_web_view_get_zoom_level(state_->view); }

void WebView::print() {
  // The dialog runs before this returns; the printing it starts goes on after, so the operation
  // lets itself go when that has finished. A cancelled dialog prints nothing and finishes nothing.
  WebKitPrintOperation* operation = webkit_print_operation_new(state_->view);
  g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, gpointer) { g_object_unref(op); }),
                   nullptr);
  GtkRoot* root = gtk_widget_get_root(native().widget.get());
  if (webkit_print_operation_run_dialog(operation, root ? GTK_WINDOW(root) : nullptr) ==
      WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL)
    g_object_unref(operation);
}

}  // namespace vork::webview
