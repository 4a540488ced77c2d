#pragma once

// Asking the service whether a newer version of the program is offered.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "clientlib/api_client.h"

namespace mqdz::update {

// The service's offer; the same keys go to the views.
struct UpdateCheckResult {
  bool hasUpdate = false;     // "hasUpdate"
  std::string latestVersion;  // "latestVersion"
  bool forceUpdate = false;   // "forceUpdate": the user may not decline
  std::string changelog;      // "changelog", plain text
  std::string downloadURL;    // "downloadUrl": the package, a ZIP or the executable itself
  std::string sha256;         // "sha256": expected hash of the package, hex
  std::string publishedAt;    // "publishedAt", passed on unused
  std::string message;        // "message": a sentence for the user
  std::string manifest;       // "manifest": the package's signed manifest (package_manifest.h)
  std::string signature;      // "signature": its Ed25519 signature, base64; both kept by the
                              // host, not sent to the views
};

// The record as the views receive it, keys in declared order. Pure, any thread.
nlohmann::ordered_json toJson(const UpdateCheckResult& result);

// "beta" when the trimmed version ends in "-rc" (lower case only), else "stable". Pure.
std::string resolveChannel(std::string_view version);

// The platform and architecture names of this build as the service knows them ("linux";
// "amd64", "arm64", "386", "arm", "riscv64", … as Go names them). Pure, any thread.
std::string runningPlatform();
std::string runningArch();

// Client half: "POST /api/v1/client/update/check" with {"deviceId", "productCode",
// "currentVersion", "lastSeenPublishedAt": "", "platform", "arch", "channel"}; the six text
// fields of the reply are trimmed. Failures are those of requestJSON, unchanged.
// Blocks the calling thread for one request; any thread.
Expected<UpdateCheckResult> sendUpdateCheck(const client::APIClient& client,
                                            std::string_view deviceId, std::string_view platform,
                                            std::string_view arch);

// The work of the host's bound method CheckAppUpdate: loads or creates the device state (a failure
// gives "读取设备状态失败: …") and asks for this build's platform and architecture, with the
// version of client.config. Runs on the thread that serves the call.
Expected<UpdateCheckResult> checkAppUpdate(const client::APIClient& client);

}  // namespace mqdz::update
