#pragma once

#include <functional>

#include "host/bridge.h"

namespace mqdz {

// The window services the page calls as bound methods. Each runs on the main thread, which
// owns the window.
struct WindowServices {
  std::function<void()> toggleMaximise;
  std::function<bool()> isMaximised;
  std::function<void()> minimise;
  // Closes the window the way the system would: before-close, then shutdown.
  std::function<void()> quit;
  // Starts moving the window with the pointer from where it is now (left button held).
  std::function<void()> startMove;
};

// WindowToggleMaximise, WindowIsMaximised, WindowMinimise, Quit, WindowStartMove and
// BrowserOpenURL (http and https addresses only, in the default browser).
void addWindowMethods(MethodTable& table, WindowServices services);

}  // namespace mqdz
