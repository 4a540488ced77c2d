/*
 * Builds the update question from the client's configuration and the device state, sends it and
 * returns the service's answer as a record. checkAppUpdate is the entry for the host: it gets the
 * device id first, then calls sendUpdateCheck, which derives the channel from the current version.
 * toJson turns the record into what the views receive.
 */
#include "update/update_check.h"

#include <sys/utsname.h>

#include "base/text.h"
#include "clientlib/state.h"

namespace mqdz::update {

// Keys are written in the order of the assignments, because ordered_json keeps insertion order.
// The manifest and signature are left out on purpose, so a field added to the record reaches the
// views only when it is added here too.
nlohmann::ordered_json toJson(const UpdateCheckResult& result) {
  nlohmann::ordered_json json;
  json["hasUpdate"] = result.hasUpdate;
  json["latestVersion"] = result.latestVersion;
  json["forceUpdate"] = result.forceUpdate;
  json["changelog"] = result.changelog;
  json["downloadUrl"] = result.downloadURL;
  json["sha256"] = result.sha256;
  json["publishedAt"] = result.publishedAt;
  json["message"] = result.message;
  return json;
}

std::string resolveChannel(std::string_view version) {
  std::string_view trimmed = trimSpace(version);
  // The length test must come first: for a shorter text the subtraction would wrap around and
  // substr would throw. "1.2.0-rc" gives beta, while "1.2.0-rc1" and "1.2.0-RC" give stable.
  if (trimmed.size() >= 3 && trimmed.substr(trimmed.size() - 3) == "-rc") return "beta";
  return "stable";
}

std::string runningPlatform() {
  return "linux";
}

std::string runningArch() {
  // The build's architecture, like Go's GOARCH; the machine's name only for unknown ones.
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "386";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  // Compiled in only when no architecture above matched; here the name comes from the running
  // kernel.
  utsname name{};
  if (uname(&name) != 0) return "unknown";
  return name.machine;
#endif
}

Expected<UpdateCheckResult> sendUpdateCheck(const client::APIClient& client,
                                            std::string_view deviceId, std::string_view platform,
                                            std::string_view arch) {
  nlohmann::ordered_json body;
  body["deviceId"] = std::string(deviceId);
  body["productCode"] = client.config.productCode;
  body["currentVersion"] = client.config.currentVersion;
  body["lastSeenPublishedAt"] = "";
  body["platform"] = std::string(platform);
  body["arch"] = std::string(arch);
  body["channel"] = resolveChannel(client.config.currentVersion);

  UpdateCheckResult result;
  // The reply record holds the addresses of result's fields, so requestJSON writes straight into
  // result, which must stay in place until the call is over.
  client::RecordRef reply{
      {"hasUpdate", &result.hasUpdate},     {"latestVersion", &result.latestVersion},
      {"forceUpdate", &result.forceUpdate}, {"changelog", &result.changelog},
      {"downloadUrl", &result.downloadURL}, {"sha256", &result.sha256},
      {"publishedAt", &result.publishedAt}, {"message", &result.message},
      {"manifest", &result.manifest},       {"signature", &result.signature}};
  auto sent = client::requestJSON(client, "POST", "/api/v1/client/update/check", body, reply);
  if (!sent) return sent.failure();
  // The manifest is missing from this list, so it stays exactly as received; that matters for a
  // text covered by a signature, where one changed byte counts.
  for (std::string* text :
       {&result.latestVersion, &result.changelog, &result.downloadURL, &result.sha256,
        &result.publishedAt, &result.message, &result.signature}) {
    *text = std::string(trimSpace(*text));
  }
  return result;
}

Expected<UpdateCheckResult> checkAppUpdate(const client::APIClient& client) {
  auto state = client::loadOrCreateDeviceState(client.config);
  // Without a device state there is no device id to send, so the check ends here and no request is
  // made.
  if (!state) return fail(std::string(_(client::kDeviceStateLoadFailed)) + ": " + state.error());
  return sendUpdateCheck(client, state->deviceId, runningPlatform(), runningArch());
}

}  // namespace mqdz::update
