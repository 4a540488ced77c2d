/*
 * Ends the program when the page's web process dies, after logging the reason and showing a modal
 * message.
 */
#include <spdlog/spdlog.h>

#include <cstdlib>

#include "base/translate.h"
#include "shell/shell_state.h"

namespace mqdz::shell {
namespace {

void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                            gpointer data) {
  // A termination requested through WebKit's API is deliberate and needs no message.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* shell = static_cast<Shell*>(data);
  spdlog::error(fmt::runtime(_("页面进程异常结束 ({})")), static_cast<int>(reason));
  GtkWidget* dialog =
      gtk_message_dialog_new(shell->window, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                             _("程序的页面进程意外结束，需要重新启动程序。"));
  gtk_window_set_title(GTK_WINDOW(dialog), _("沐禾图片压缩"));
  gtk_dialog_run(GTK_DIALOG(dialog));
  // Reached once the dialog is dismissed; std::exit runs static destructors but does not unwind
  // this stack.
  std::exit(-1);
}

}  // namespace

void installCrashHandler(Shell& shell) {
  g_signal_connect(shell.view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated),
                   &shell);
}

}  // namespace mqdz::shell
