/*
 * Keeps a device id in a JSON file below the user's configuration folder. loadOrCreateDeviceState
 * reads it and, when the content yields no usable id, makes one with newDeviceId and stores it
 * through saveDeviceState. Loading and saving each resolve the path through deviceStatePath, so
 * either one creates the folder when needed.
 */
#include "clientlib/state.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/os_files.h"
#include "base/text.h"
#include "base/translate.h"
#include "clientlib/json_record.h"

namespace mqdz::client {

namespace {

// N_ marks these phrases for translation; the lookup happens where they are used, through _().
constexpr const char* kFolderFailed = N_("创建配置目录失败");
constexpr const char* kReadFailed = N_("读取设备状态文件失败");
constexpr const char* kRebuildFailed = N_("重建设备状态文件失败");
constexpr const char* kEncodeFailed = N_("编码设备状态失败");

std::string wrap(const char* phrase, const std::string& inner) {
  return std::string(phrase) + ": " + inner;
}

// Fills in the caller's state before saving, so the caller can return the same id that went into
// the file.
Status saveNew(const ClientConfig& config, DeviceState& state) {
  state.deviceId = newDeviceId();
  return saveDeviceState(config, state);
}

}  // namespace

Expected<std::string> userConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Relative values are invalid by the XDG rules and are ignored.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg);
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    return fail(_("读取系统配置目录失败: 未设置 $XDG_CONFIG_HOME 或 $HOME"));
  }
  return std::string(home) + "/.config";
}

Expected<std::string> deviceStatePath(const ClientConfig& config) {
  auto base = userConfigDir();
  if (!base) return base.failure();
  std::string folder = *base + "/" + config.configDir;
  if (auto made = makeDirs(folder, 0755); !made) return fail(wrap(_(kFolderFailed), made.error()));
  return folder + "/auth_state.json";
}

Expected<DeviceState> loadOrCreateDeviceState(const ClientConfig& config) {
  auto path = deviceStatePath(config);
  if (!path) return path.failure();
  auto file = readWholeFile(*path);
  if (!file) return fail(wrap(_(kReadFailed), file.error()));

  DeviceState state;
  if (file->missing) {
    if (auto saved = saveNew(config, state); !saved) return saved.failure();
    return state;
  }
  // Blank content skips decoding and reaches the empty-id check further down. So does valid JSON
  // with no deviceId or a null one, since decodeRecord accepts both; neither case makes a backup.
  if (!trimSpace(file->content).empty() &&
      !decodeRecord(file->content, {{"deviceId", &state.deviceId}})) {
    // Keep the damaged content for inspection; losing that copy must not stop the program.
    (void)writeWholeFile(*path + ".bak", file->content, 0644);
    // decodeRecord may have assigned an id before it failed on a later key, so the state starts
    // afresh.
    state = DeviceState{};
    if (auto saved = saveNew(config, state); !saved)
      return fail(wrap(_(kRebuildFailed), saved.error()));
    return state;
  }
  if (trimSpace(state.deviceId).empty()) {
    if (auto saved = saveNew(config, state); !saved) return saved.failure();
  }
  return state;
}

Status saveDeviceState(const ClientConfig& config, const DeviceState& state) {
  auto path = deviceStatePath(config);
  if (!path) return path.failure();
  std::string text;
  try {
    nlohmann::ordered_json json{{"deviceId", state.deviceId}};
    // The strict handler throws on invalid UTF-8, so an id that cannot be encoded is reported
    // before the file is written.
    text = json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
  } catch (const std::exception& e) {
    return fail(wrap(_(kEncodeFailed), jsonExceptionText(e)));
  }
  return writeWholeFile(*path, text, 0644);
}

std::string newDeviceId() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    // getrandom may deliver fewer bytes than asked for, hence the offset and the loop. An
    // interrupted call is retried; any other error abandons the bytes gathered so far for the
    // clock-based id.
    ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      auto now = std::chrono::system_clock::now().time_since_epoch();
      std::int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
      return "device-" + std::to_string(nanos);
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id = "device-";
  for (unsigned char b : bytes) {
    // High half first: byte 0xA7 becomes "a7", so 16 bytes give 32 digits.
    id += kHex[b >> 4];
    id += kHex[b & 0x0F];
  }
  return id;
}

}  // namespace mqdz::client
