#pragma once

#include <latch>
#include <memory>
#include <string>

#include "host/context.h"
#include "host/settings_store.h"

namespace mqdz {

// The host object bound to the page. Its fields are written once by startup and only read
// afterwards, so its methods need no locks; the settings it owns guard themselves.
class App {
 public:
  App(std::string version, std::shared_ptr<SettingsStore> settings)
      : version_(std::move(version)), settings_(std::move(settings)) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Once, on a thread of its own while the page loads. Writes no log line.
  void startup(Context ctx);

  // Main thread, when the window is about to close. True would keep it open; it never does.
  bool onBeforeClose() const { return false; }

  // Main thread, once, after the window has closed.
  void shutdown() const;

  // Any thread. Cannot fail.
  const std::string& GetAppVersion() const { return version_; }

  // Any thread. Waits until startup has finished, so calls that arrive early still find it.
  const Context& ctx() const;

  // Any thread; read at start, before the page could call.
  SettingsStore& settings() const { return *settings_; }

 private:
  const std::string version_;
  const std::shared_ptr<SettingsStore> settings_;
  Context ctx_;
  std::latch started_{1};
};

}  // namespace mqdz
