/*
 * Registers the page's window calls as main-thread methods over the callbacks in WindowServices;
 * the browser call instead checks its address and then goes to the platform.
 */
#include "host/window_methods.h"

#include "host/browser_url.h"
#include "platform/platform.h"

namespace mqdz {

void addWindowMethods(MethodTable& table, WindowServices services) {
  auto onMain = [](MethodHandler handler) { return Method{std::move(handler), RunOn::mainThread}; };
  // Each handler owns a copy of its callback, so `services` may end with this call. Callbacks
  // without a result answer Unit{}.
  auto action = [&](std::function<void()> fn) {
    return onMain(bindMethod([fn = std::move(fn)]() {
      fn();
      return Unit{};
    }));
  };
  table["WindowToggleMaximise"] = action(services.toggleMaximise);
  table["WindowMinimise"] = action(services.minimise);
  table["Quit"] = action(services.quit);
  table["WindowStartMove"] = action(services.startMove);
  table["WindowIsMaximised"] = onMain(bindMethod([fn = services.isMaximised]() { return fn(); }));
  table["BrowserOpenURL"] = onMain(bindMethod([](std::string url) -> Status {
    if (auto ok = checkBrowserUrl(url); !ok) return ok;
    return platform::openInBrowser(url);
  }));
}

}  // namespace mqdz
