#include "host/settings_methods.h"

namespace mqdz {
namespace {

Json settingsOnWire(const client::Settings& settings) {
  // The file keeps the panel's order; the page reads keys by name.
  return Json::parse(client::settingsToJson(settings).dump());
}

}  // namespace

void addSettingsMethods(MethodTable& table, std::shared_ptr<App> app, PickFolder pickFolder) {
  table["LoadSettings"] = {bindMethod([app]() -> Json {
    const client::LoadedSettings loaded = app->settings().loaded();
    return {{"settings", settingsOnWire(loaded.settings)}, {"problem", loaded.problem}};
  })};
  table["SaveSettings"] = {bindMethod([app](Json settings) -> Expected<Json> {
    auto saved = app->settings().save(settings);
    if (!saved) return saved.failure();
    return settingsOnWire(*saved);
  })};
  table["PickExportFolder"] = {bindMethod([app, pick = std::move(pickFolder)]() {
    app->ctx();  // the dialog needs the started window
    return pick();
  })};
}

}  // namespace mqdz
