/*
 * Binds loading and saving of the settings and the choice of an export folder. Saving also
 * compares the language in effect before and after, and calls the language hook when it changed.
 */
#include "host/settings_methods.h"

namespace mqdz {
namespace {

Json settingsOnWire(const client::Settings& settings) {
  // The file keeps the panel's order; the page reads keys by name.
  return Json::parse(client::settingsToJson(settings).dump());
}

}  // namespace

void addSettingsMethods(MethodTable& table, std::shared_ptr<App> app, PickFolder pickFolder,
                        Languages languages) {
  table["LoadSettings"] = {bindMethod([app, system = languages.system]() -> Json {
    const client::LoadedSettings loaded = app->settings().loaded();
    return {{"settings", settingsOnWire(loaded.settings)},
            {"problem", loaded.problem},
            {"systemLanguage", languageCode(system)}};
  })};
  table["SaveSettings"] = {bindMethod([app, languages](Json settings) -> Expected<Json> {
    // Must be read before save replaces the current settings. Resolved languages are compared, so
    // a changed setting that resolves to the same language triggers nothing.
    const Language before = chosenLanguage(app->settings().current().language, languages.system);
    auto saved = app->settings().save(settings);
    if (!saved) return saved.failure();
    const Language after = chosenLanguage(saved->language, languages.system);
    // An empty hook is allowed. A failed save has already returned, so it leaves the language
    // alone.
    if (after != before && languages.use) languages.use(after);
    return settingsOnWire(*saved);
  })};
  table["PickExportFolder"] = {bindMethod([app, pick = std::move(pickFolder)]() {
    app->ctx();  // the dialog needs the started window
    return pick();
  })};
}

}  // namespace mqdz
