#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "base/expected.h"
#include "clientlib/settings_file.h"

namespace mqdz {

// The settings the host works with: read from the settings file once at start, replaced by
// every save. The bound methods read it on their call threads (export, overwrite) and the
// settings panel saves through it; every member is safe from any thread.
class SettingsStore {
 public:
  // Reads the file at `path` (client::loadSettings); without a path (no configuration folder)
  // the defaults hold and saving fails with the reason. Runs where the window is built, on the
  // main thread, before any call arrives; it reads one small file.
  explicit SettingsStore(Expected<std::string> path);

  client::Settings current() const;

  // The current settings, and the problem of the file as it was read at start until a save
  // replaced it.
  client::LoadedSettings loaded() const;

  // Takes the keys `json` names over the current settings (client::settingsFromJson), writes
  // the whole file atomically and only then makes them current. Answers the settings now
  // current, or client::kSettingsSaveFailed and the reason, with nothing changed. Saves run one
  // at a time.
  Expected<client::Settings> save(const nlohmann::json& json);

 private:
  mutable std::mutex mutex_;
  const Expected<std::string> path_;
  client::LoadedSettings loaded_;
};

}  // namespace mqdz
