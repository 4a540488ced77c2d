/*
 * Builds the window with its web view, runs the GTK main loop and lets other threads queue work
 * onto it. createShell wires the parts together and leaves the window hidden; run then loads the
 * index page, and the first finished load presents the window. Destroying the window clears the
 * pointers in Shell and ends the loop, after which run calls the shutdown hook.
 */
#include <spdlog/spdlog.h>

#include <string>
#include <thread>

#include "base/translate.h"
#include "shell/pages.h"
#include "shell/shell_state.h"

namespace mqdz::shell {
namespace {

gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  // TRUE tells GTK that the event is handled, which keeps the window open; with no hook set, the
  // close goes ahead.
  return shell->hooks.beforeClose && shell->hooks.beforeClose() ? TRUE : FALSE;
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  // WebKit reports a finished load after a failed one too, so the window still appears then. Later
  // loads stop at the shown flag.
  if (event != WEBKIT_LOAD_FINISHED || shell->shown) return;
  // Shown only now so that no empty window is ever seen.
  shell->shown = true;
  gtk_window_present(shell->window);
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  spdlog::error(fmt::runtime(_("页面加载失败 ({}): {}")), uri, error->message);
  return FALSE;
}

// Tasks posted before the close may still run; they find nothing to touch.
void onWindowDestroy(GtkWidget*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  shell->view = nullptr;
  shell->window = nullptr;
  gtk_main_quit();
}

}  // namespace

Expected<std::shared_ptr<Shell>> createShell(const WindowOptions& options) {
  g_set_prgname(options.programName.c_str());
  g_set_application_name(options.applicationName.c_str());
  auto shell = std::make_shared<Shell>();
  // Before GTK starts its threads: it sets an environment variable.
  chooseRendering(*shell);
  if (!gtk_init_check(nullptr, nullptr)) return fail(_("无法连接到显示"));
  // The installed hicolor icon; the taskbar and the window switcher show it.
  gtk_window_set_default_icon_name("mqdz");
  // A weak reference, so the shell does not keep itself alive.
  shell->self = shell;
  shell->options = options;
  shell->window = createWindow(options);
  // Must come before createWebView, which passes shell.context to the view at construction, when
  // the field has to be set already.
  installPages(*shell);
  shell->view = createWebView(*shell);
  gtk_container_add(GTK_CONTAINER(shell->window), GTK_WIDGET(shell->view));
  gtk_widget_show(GTK_WIDGET(shell->view));
  installBridge(*shell);
  installDrops(*shell);
  installEdgeResize(*shell);
  installAutomation(*shell);
  installCrashHandler(*shell);
  g_signal_connect(shell->window, "delete-event", G_CALLBACK(onDeleteEvent), shell.get());
  g_signal_connect(shell->window, "destroy", G_CALLBACK(onWindowDestroy), shell.get());
  g_signal_connect(shell->view, "load-changed", G_CALLBACK(onLoadChanged), shell.get());
  g_signal_connect(shell->view, "load-failed", G_CALLBACK(onLoadFailed), nullptr);
  return shell;
}

void setMessageHandler(Shell& shell, MessageHandler handler) {
  shell.onMessage = std::move(handler);
}

void run(Shell& shell, Hooks hooks) {
  shell.hooks = std::move(hooks);
  // Detached, so a slow startup hook delays neither the page load nor the main loop.
  if (shell.hooks.startup) std::thread(shell.hooks.startup).detach();
  webkit_web_view_load_uri(
      shell.view, (std::string(kIndexUri) + "?lang=" + shell.options.pageLanguage).c_str());
  gtk_main();
  if (shell.hooks.shutdown) shell.hooks.shutdown();
}

namespace {

gboolean runTask(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  // Removes the source after one run, so a task never repeats.
  return G_SOURCE_REMOVE;
}

void deleteTask(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void postToMain(std::function<void()> task) {
  // The null context means the default one, which gtk_main serves. The task moves to the heap
  // because it may outlive this call, and GLib calls deleteTask once runTask is done with it.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, runTask,
                             new std::function<void()>(std::move(task)), deleteTask);
}

}  // namespace mqdz::shell
