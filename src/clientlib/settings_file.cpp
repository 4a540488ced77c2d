/*
 * Reads, checks and writes the settings through one table, kKeys, which pairs each JSON name with
 * a Settings member and the rule for its values. readKey applies that rule for both readers:
 * settingsFromText carries on past a bad value and collects its name, while settingsFromJson stops
 * at the first. settingsToJson walks the same table. loadSettings and saveSettings connect this to
 * the disk.
 */
#include "clientlib/settings_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "base/os_files.h"
#include "base/translate.h"
#include "base/write_all.h"
#include "clientlib/json_record.h"
#include "clientlib/state.h"

namespace mqdz::client {
namespace {

using Json = nlohmann::json;

// A whole number within [low, high]; with zeroIsOff, 0 as well.
struct WholeKey {
  // A pointer to member lets one branch of readKey serve all the whole-number settings.
  int Settings::*member;
  int low;
  int high;
  // With maxEdge's 16 to 65535, 0 and 16 pass while 1 to 15 fail.
  bool zeroIsOff;
};
struct FlagKey {
  bool Settings::*member;
};
// "" or an absolute path.
struct FolderKey {
  std::string Settings::*member;
};
// One of a few words.
struct ChoiceKey {
  std::string Settings::*member;
  std::vector<std::string_view> choices;
};

// Each alternative of kind must call its pointer `member`, because settingsToJson visits them all
// with one generic lambda. A new alternative also needs its own branch in readKey.
struct Key {
  const char* name;
  std::variant<WholeKey, FlagKey, FolderKey, ChoiceKey> kind;
};

// In the order of the settings panel, which is also the order the file is written in.
const Key kKeys[] = {
    {"jpegQuality", WholeKey{&Settings::jpegQuality, 1, 100, false}},
    {"pngQuality", WholeKey{&Settings::pngQuality, 0, 100, false}},
    {"gifColors", WholeKey{&Settings::gifColors, 2, 256, false}},
    {"maxEdge", WholeKey{&Settings::maxEdge, 16, 65535, true}},
    {"keepMetadata", FlagKey{&Settings::keepMetadata}},
    {"keepFolders", FlagKey{&Settings::keepFolders}},
    {"exportFolder", FolderKey{&Settings::exportFolder}},
    {"trashOriginals", FlagKey{&Settings::trashOriginals}},
    {"minSaving", WholeKey{&Settings::minSaving, 0, 99, false}},
    {"outputFormat", ChoiceKey{&Settings::outputFormat, {"keep", "webp", "avif"}}},
    {"webpQuality", WholeKey{&Settings::webpQuality, 0, 100, false}},
    {"avifQuality", WholeKey{&Settings::avifQuality, 0, 100, false}},
    {"language", ChoiceKey{&Settings::language, {"auto", "zh", "en"}}},
};

// A JSON number without a fraction, as JavaScript writes whole numbers; nullopt otherwise.
std::optional<std::int64_t> wholeNumber(const Json& value) {
  // Unsigned has to be tested first: is_number_integer is true for unsigned values too, and one
  // above INT64_MAX would turn negative in the signed read.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(u);
    return std::nullopt;
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    // So 80.0 is taken as 80, while 80.5 gives nullopt.
    const double d = value.get<double>();
    // Anything this far out is out of every range anyway; the bound keeps the cast defined.
    if (std::trunc(d) == d && std::fabs(d) < 1e15) return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

// Sets the key from `value` when it is of its type and range; else fails with what it should be.
Status readKey(const Key& key, const Json& value, Settings& out) {
  const std::string name = key.name;
  if (const auto* whole = std::get_if<WholeKey>(&key.kind)) {
    const auto n = wholeNumber(value);
    // The comparison is done in 64 bits before narrowing to int; otherwise 4294967376, which is
    // 2^32 + 80, could pass as 80.
    if (n && ((*n >= whole->low && *n <= whole->high) || (whole->zeroIsOff && *n == 0))) {
      out.*(whole->member) = static_cast<int>(*n);
      return okStatus();
    }
    const std::string range =
        fillIn(_("%1 到 %2 的整数"), {std::to_string(whole->low), std::to_string(whole->high)});
    return fail(name + _(" 应为 ") + (whole->zeroIsOff ? _("0 或 ") : "") + range);
  }
  if (const auto* flag = std::get_if<FlagKey>(&key.kind)) {
    if (!value.is_boolean()) return fail(name + _(" 应为 true 或 false"));
    out.*(flag->member) = value.get<bool>();
    return okStatus();
  }
  if (const auto* choice = std::get_if<ChoiceKey>(&key.kind)) {
    const auto& choices = choice->choices;
    std::string listed;
    // The list for the error message grows while the search runs and is dropped on a match.
    // Untranslated, three choices read "keep、webp 或 avif": the last separator differs from the
    // others. Matching is exact, so "WebP" is refused.
    for (std::size_t n = 0; n < choices.size(); ++n) {
      if (value.is_string() && value.get_ref<const std::string&>() == choices[n]) {
        out.*(choice->member) = std::string(choices[n]);
        return okStatus();
      }
      listed += n == 0 ? "" : (n + 1 == choices.size() ? _(" 或 ") : _("、"));
      listed += choices[n];
    }
    return fail(fillIn(_("%1 应为 %2"), {name, listed}));
  }
  // FolderKey is what remains after the three branches above; std::get throws if kind holds
  // anything else.
  const auto& folder = std::get<FolderKey>(key.kind);
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    // An embedded NUL is refused because C file calls would end the path there.
    if (text.empty() || (text.front() == '/' && text.find('\0') == std::string::npos)) {
      out.*(folder.member) = text;
      return okStatus();
    }
  }
  return fail(name + _(" 应为绝对路径或空文本"));
}

}  // namespace

LoadedSettings settingsFromText(std::string_view text) {
  // With exceptions off, malformed text gives a discarded value, for which is_object() is false,
  // so the next line handles both bad syntax and a wrong top-level type.
  const Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return {Settings{}, _(kSettingsUnreadable)};
  LoadedSettings loaded;
  std::string defaulted;
  for (const Key& key : kKeys) {
    const auto it = json.find(key.name);
    if (it == json.end()) continue;
    // A failed readKey has not touched the settings, so the member still holds its default and
    // only the name needs recording.
    if (readKey(key, *it, loaded.settings)) continue;
    if (!defaulted.empty()) defaulted += _("、");
    defaulted += key.name;
  }
  if (!defaulted.empty()) loaded.problem = _(kSettingsKeysDefaulted) + defaulted;
  return loaded;
}

Expected<Settings> settingsFromJson(const Json& json, const Settings& base) {
  if (!json.is_object()) return fail(_("设置应为对象"));
  // Work goes on in a copy, so a failure at a later key hands back no half-applied settings and
  // leaves base unchanged.
  Settings settings = base;
  for (const Key& key : kKeys) {
    const auto it = json.find(key.name);
    if (it == json.end()) continue;
    if (Status read = readKey(key, *it, settings); !read) return read.failure();
  }
  return settings;
}

nlohmann::ordered_json settingsToJson(const Settings& settings) {
  // The ordered type keeps insertion order, here that of kKeys; plain nlohmann::json would sort
  // the names.
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const Key& key : kKeys) {
    std::visit([&](const auto& kind) { json[key.name] = settings.*(kind.member); }, key.kind);
  }
  return json;
}

Expected<std::string> settingsPath(const ClientConfig& config) {
  auto base = userConfigDir();
  if (!base) return base.failure();
  return *base + "/" + config.configDir + "/" + kSettingsFileName;
}

LoadedSettings loadSettings(const std::string& path) {
  auto file = readWholeFile(path);
  if (!file) return {Settings{}, _(kSettingsUnreadable)};
  // A missing file is not a read error here: it arrives as a successful read with this flag set.
  if (file->missing) return {};
  return settingsFromText(file->content);
}

Status saveSettings(const std::string& path, const Settings& settings) {
  const auto failure = [](const std::string& reason) {
    return fail(_(kSettingsSaveFailed) + reason);
  };
  std::string text;
  try {
    // dump throws on text that is not valid UTF-8, which a folder path can be. Running it before
    // any file call means such a failure leaves the disk as it was.
    text = settingsToJson(settings).dump(2);
  } catch (const std::exception& e) {
    return failure(jsonExceptionText(e));
  }
  const std::size_t slash = path.rfind('/');
  // A bare file name lies in the current directory, so "." stands in for its folder.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  if (slash != std::string::npos && slash > 0) {
    if (Status made = makeDirs(folder, 0755); !made) return failure(made.error());
  }
  // mkostemp replaces the six X's in place, so this string then holds the real name for the rename
  // and unlink below. Sharing the target's folder keeps both names on one filesystem, which rename
  // requires.
  std::string temporary = path + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return failure(osErrorText("open", temporary, errno));
  const ByteView bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  // error keeps the first failure, and each later step runs only while it is 0. The exception is
  // close, which must run regardless so that the descriptor is not leaked.
  int error = writeFully(fd, bytes);
  // mkostemp creates the file with mode 0600; fchmod sets the final mode regardless of the umask.
  if (error == 0 && fchmod(fd, 0644) != 0) error = errno;
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temporary.c_str());
    return failure(osErrorText("write", path, error));
  }
  // Makes the rename itself durable; the settings are already in place either way.
  if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return okStatus();
}

}  // namespace mqdz::client
