#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/expected.h"
#include "base/language.h"
#include "host/app.h"
#include "host/bridge.h"

namespace mqdz {

// Shows the system's folder dialog and answers the chosen folder, "" when cancelled. Called on
// a call thread; carries the dialog to the main thread itself and waits for it.
using PickFolder = std::function<Expected<std::string>()>;

// The system's language as the program found it at start, and what switches the window's own
// texts; `use` is called on the saving call's thread and carries the switch where it belongs.
struct Languages {
  Language system = Language::Chinese;
  std::function<void(Language)> use;
};

// LoadSettings, SaveSettings and PickExportFolder, each on its call's own thread, over the
// settings App owns:
// - LoadSettings() answers {"settings": all keys, "problem": text for a toast or "",
//   "systemLanguage": "zh" or "en"};
// - SaveSettings(settings) takes the keys given over the current ones, writes the file and
//   answers the settings now current, or fails with "保存设置失败: " and the reason; a save that
//   changes the language to speak calls languages.use before it answers;
// - PickExportFolder() answers the absolute path of the folder chosen, or "" when cancelled.
void addSettingsMethods(MethodTable& table, std::shared_ptr<App> app, PickFolder pickFolder,
                        Languages languages);

}  // namespace mqdz
