#pragma once

// The settings file, settings.json beside the device state in the per-user configuration
// folder. Reading is forgiving, key by key, and never writes; saving refuses what it could not
// read back and replaces the file atomically. Any thread; no shared state (the caller that
// owns the settings serialises saves).

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "base/translate.h"
#include "clientlib/config.h"
#include "clientlib/settings.h"

namespace mqdz::client {

inline constexpr const char* kSettingsFileName = "settings.json";
// The problem of a file that is no JSON object or cannot be read at all.
inline constexpr const char* kSettingsUnreadable = N_("设置文件无法读取，已使用默认设置");
// Before the list of keys whose value was wrong, joined by "、".
inline constexpr const char* kSettingsKeysDefaulted = N_("设置文件有误，以下项已使用默认值：");
// Before the reason a save failed.
inline constexpr const char* kSettingsSaveFailed = N_("保存设置失败: ");

// Settings as read, and what was wrong with the file: "" when it was missing or fully valid,
// else one sentence for the user naming what fell back to its default.
struct LoadedSettings {
  Settings settings;
  std::string problem;

  bool operator==(const LoadedSettings&) const = default;
};

// The file's text read forgivingly: a key with a wrong type or out of its range takes its
// default and is named in the problem; unknown keys are ignored; text that is no JSON object
// gives all defaults and kSettingsUnreadable. Pure.
LoadedSettings settingsFromText(std::string_view text);

// `base` with the keys `json` names replaced, each checked strictly; unknown keys ignored.
// Fails with the first wrong key and what it should be, e.g. "jpegQuality 应为 1 到 100 的整数".
// Pure.
Expected<Settings> settingsFromJson(const nlohmann::json& json, const Settings& base);

// All the keys, in the order of the settings panel. Pure.
nlohmann::ordered_json settingsToJson(const Settings& settings);

// <per-user configuration folder>/<configDir>/settings.json; creates nothing. Fails like
// userConfigDir.
Expected<std::string> settingsPath(const ClientConfig& config);

// Reads the file at `path`: missing gives the defaults and no problem; unreadable gives the
// defaults and kSettingsUnreadable. Never writes.
LoadedSettings loadSettings(const std::string& path);

// Writes all the settings to `path` with two-space indentation, mode 0644: into a new file in
// the same folder (created with its parents, 0755, when missing), flushed to disk, then renamed
// over the old one, so that the file is always either the old or the new settings. Fails with
// kSettingsSaveFailed and the reason; the old file is then untouched.
Status saveSettings(const std::string& path, const Settings& settings);

}  // namespace mqdz::client
