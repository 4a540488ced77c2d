#include "host/settings_store.h"

namespace mqdz {

SettingsStore::SettingsStore(Expected<std::string> path) : path_(std::move(path)) {
  if (path_) loaded_ = client::loadSettings(*path_);
}

client::Settings SettingsStore::current() const {
  std::lock_guard lock(mutex_);
  return loaded_.settings;
}

client::LoadedSettings SettingsStore::loaded() const {
  std::lock_guard lock(mutex_);
  return loaded_;
}

Expected<client::Settings> SettingsStore::save(const nlohmann::json& json) {
  // Held over the write too, so that two saves cannot leave the file and the memory apart.
  std::lock_guard lock(mutex_);
  auto settings = client::settingsFromJson(json, loaded_.settings);
  if (!settings) return fail(_(client::kSettingsSaveFailed) + settings.error());
  if (!path_) return fail(_(client::kSettingsSaveFailed) + path_.error());
  if (Status saved = client::saveSettings(*path_, *settings); !saved) return saved.failure();
  loaded_ = {*settings, ""};
  return *settings;
}

}  // namespace mqdz
