#pragma once

// The shell's own state and the installers of its parts. Every field is touched on the main
// thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/served_once.h"
#include "shell/shell.h"

namespace mqdz::shell {

struct PendingDrop {
  GdkDragContext* context = nullptr;
  int x = 0;
  int y = 0;
};

struct Shell {
  WindowOptions options;
  GtkWindow* window = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitWebView* view = nullptr;
  std::string contentPolicy;
  MessageHandler onMessage;
  Hooks hooks;
  // No GPU: WebKit's GL is emulated on the CPU (see rendering.cpp).
  bool softwareGl = false;
  bool shown = false;
  bool edgeCursorSet = false;
  PendingDrop drop;
  // The one field used from any thread: it locks for itself.
  ServedOnce servedOnce;
  std::string addressPrefix;
  AddressLookup addresses;  // called from any thread
  // Lets signal handlers that outlive a call (events, replies) keep the shell alive.
  std::weak_ptr<Shell> self;
};

GtkWindow* createWindow(const WindowOptions& options);
void installPages(Shell& shell);
void chooseRendering(Shell& shell);
void applyRendering(const Shell& shell, WebKitSettings* settings);
WebKitWebView* createWebView(Shell& shell);
void installBridge(Shell& shell);
void installDrops(Shell& shell);
void installEdgeResize(Shell& shell);
void installAutomation(Shell& shell);
void installCrashHandler(Shell& shell);

}  // namespace mqdz::shell
