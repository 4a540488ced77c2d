#include <spdlog/spdlog.h>

#include "base/translate.h"
#include "shell/pages.h"
#include "shell/shell_state.h"

namespace mqdz::shell {
namespace {

gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                       gpointer) {
  // TRUE stops WebKit from showing its menu.
  return TRUE;
}

// Only the embedded page is ever shown: links, drops and scripts cannot take the view
// elsewhere, and nothing opens a second window. Outside addresses go through BrowserOpenURL.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
  // FALSE leaves the decision to WebKit's default handling, here for responses and below for the
  // app's own addresses.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri != nullptr && isAppUri(uri)) return FALSE;
    spdlog::info(fmt::runtime(_("拒绝导航: {}")), uri != nullptr ? uri : "");
  }
  // Reached by refused navigations and by requests for a new window, which are turned down
  // whatever their address.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

gboolean onPrint(WebKitWebView*, WebKitPrintOperation*, gpointer) {
  // TRUE marks the request as handled, so no print dialog opens.
  return TRUE;
}

}  // namespace

WebKitWebView* createWebView(Shell& shell) {
  g_autoptr(WebKitSettings) settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  applyRendering(shell, settings);

  // The local references to settings and content are dropped on return; the view holds its own.
  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  // is-controlled-by-automation can only be given at construction.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.context,
                                            "settings", settings, "user-content-manager", content,
                                            "is-controlled-by-automation",
                                            shell.options.automation ? TRUE : FALSE, nullptr));

  unsigned rgb = shell.options.backgroundRgb;
  // Splits 0xRRGGBB into channels from 0 to 1: 0xF4F6FA gives 244/255, 246/255 and 250/255, about
  // 0.957, 0.965 and 0.980.
  GdkRGBA background{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                     (rgb & 0xFF) / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &background);

  g_signal_connect(view, "context-menu", G_CALLBACK(onContextMenu), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), nullptr);
  g_signal_connect(view, "print", G_CALLBACK(onPrint), nullptr);
  // The reference is still floating; the container the view is added to takes it over.
  return view;
}

}  // namespace mqdz::shell
