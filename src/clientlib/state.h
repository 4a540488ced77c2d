#pragma once

// The identity of this installation: a random device id kept in
// <per-user configuration folder>/<configDir>/auth_state.json.
// Any thread; reading and writing the file take no lock (the callers are the start-up update
// check and the wish, which the user sends by hand).

#include <string>

#include "base/expected.h"
#include "base/translate.h"
#include "clientlib/config.h"

namespace mqdz::client {

struct DeviceState {
  std::string deviceId;  // JSON key "deviceId"
};

// Prefix that the host's operations put before a failure of loadOrCreateDeviceState.
inline constexpr const char* kDeviceStateLoadFailed = N_("读取设备状态失败");

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
// Fails with "读取系统配置目录失败: …".
Expected<std::string> userConfigDir();

// Full path of the device-state file; creates its folder (mode 0755) every time.
Expected<std::string> deviceStatePath(const ClientConfig& config);

// Reads the device state, making and saving a new id when the file is missing, blank, holds a
// blank id, or cannot be decoded (its content is then kept beside it with ".bak" appended).
Expected<DeviceState> loadOrCreateDeviceState(const ClientConfig& config);

// Writes the record over the file with two-space indentation, mode 0644 when created.
Status saveDeviceState(const ClientConfig& config, const DeviceState& state);

// "device-" and 32 lowercase hex digits from the system's random source; only when that fails,
// "device-" and the nanoseconds since 1970.
std::string newDeviceId();

}  // namespace mqdz::client
