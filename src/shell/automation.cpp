#include "shell/shell_state.h"

namespace mqdz::shell {
namespace {

WebKitWebView* onCreateWebView(WebKitAutomationSession*, gpointer data) {
  return static_cast<Shell*>(data)->view;
}

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  // WebKitWebDriver matches a requested browserName against this name.
  g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
  webkit_application_info_set_name(info, "mqdz");
  webkit_automation_session_set_application_info(session, info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(onCreateWebView), data);
}

// The driver ends its session by closing the view; that ends the program.
void onViewClose(WebKitWebView*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->window != nullptr) gtk_widget_destroy(GTK_WIDGET(shell->window));
}

}  // namespace

void installAutomation(Shell& shell) {
  if (!shell.options.automation) return;
  webkit_web_context_set_automation_allowed(shell.context, TRUE);
  g_signal_connect(shell.context, "automation-started", G_CALLBACK(onAutomationStarted), &shell);
  g_signal_connect(shell.view, "close", G_CALLBACK(onViewClose), &shell);
}

}  // namespace mqdz::shell
