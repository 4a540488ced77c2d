/*
 * Reads an update check from a client and picks the release to offer it. parseCheckRequest turns
 * the body into a bounded request for a known product and channel; offerReply then compares the
 * releases with the client's version and builds the JSON answer. The releases are expected in
 * order of publication, because a tie between equal versions goes to the later one in the list.
 */
#include "vendor_service/offer.h"

#include "base/translate.h"
#include "update/version_order.h"
#include "vendor_service/request_fields.h"

namespace mqdz::service {

namespace {

using update::compareVersions;

bool isAbsoluteAddress(std::string_view text) {
  return text.rfind("https://", 0) == 0 || text.rfind("http://", 0) == 0;
}

}  // namespace

Expected<CheckRequest> parseCheckRequest(std::string_view body, std::string_view product) {
  auto json = parseObject(body);
  if (!json) return json.failure();
  CheckRequest request;
  struct Key {
    const char* name;
    std::string* target;
    std::size_t maxChars;
  };
  // Each key's target points into request, so the loop fills it field by field and the first bad
  // field ends the parsing.
  for (Key key : {Key{"deviceId", &request.deviceId, kMaxDeviceId},
                  Key{"productCode", &request.productCode, kMaxShortField},
                  Key{"currentVersion", &request.currentVersion, kMaxShortField},
                  Key{"platform", &request.platform, kMaxShortField},
                  Key{"arch", &request.arch, kMaxShortField},
                  Key{"channel", &request.channel, kMaxShortField}}) {
    auto value = textField(*json, key.name, true, key.maxChars);
    if (!value) return value.failure();
    *key.target = *value;
  }
  // Sent by every client and unused here, but bounded like the rest.
  if (auto seen = textField(*json, "lastSeenPublishedAt", false, kMaxShortField); !seen) {
    return seen.failure();
  }
  // Comes after the loop, so the client's text repeated in these error messages has already passed
  // its length limit.
  if (request.productCode != product) return fail(_("未知的产品: ") + request.productCode);
  if (request.channel != "stable" && request.channel != "beta") {
    return fail(_("未知的更新通道: ") + request.channel);
  }
  return request;
}

nlohmann::ordered_json offerReply(const std::vector<Release>& releases, const CheckRequest& request,
                                  std::string_view filesBase) {
  const Release* latest = nullptr;
  bool forced = false;
  for (const Release& release : releases) {
    // Stable releases are visible on both channels, beta ones only to clients that ask for beta.
    bool visible = release.channel == "stable" || request.channel == "beta";
    if (!visible) continue;
    // A forced release between the client's version and the latest one still counts. For a client
    // at 1.0.0 with 1.1.0 forced and 1.2.0 not, the offer is 1.2.0 with forceUpdate true; a client
    // already at 1.1.0 is not forced.
    if (compareVersions(release.version, request.currentVersion) > 0 && release.force) {
      forced = true;
    }
    // Equal versions: the later publication wins, so a re-published package replaces one.
    if (latest == nullptr || compareVersions(release.version, latest->version) >= 0) {
      latest = &release;
    }
  }
  nlohmann::ordered_json reply;
  bool hasUpdate =
      latest != nullptr && compareVersions(latest->version, request.currentVersion) > 0;
  reply["hasUpdate"] = hasUpdate;
  // Without an update the reply holds the one key hasUpdate.
  if (!hasUpdate) return reply;
  reply["latestVersion"] = latest->version;
  reply["forceUpdate"] = forced;
  reply["changelog"] = latest->changelog;
  // A package stored with a full address is offered under it unchanged; otherwise the name is
  // appended to filesBase, which should not end in a slash.
  reply["downloadUrl"] =
      isAbsoluteAddress(latest->packageFile)
          ? latest->packageFile
          : std::string(filesBase) + "/files/" + encodePathElement(latest->packageFile);
  reply["sha256"] = latest->sha256;
  reply["publishedAt"] = latest->publishedAt;
  reply["message"] = latest->message;
  // A release without a signature is offered without both keys rather than with empty ones.
  if (!latest->signature.empty()) {
    reply["manifest"] = latest->manifest;
    reply["signature"] = latest->signature;
  }
  return reply;
}

// A slash is escaped too, so the name stays a single path element: "a b/c.zip" becomes
// "a%20b%2Fc.zip". UTF-8 characters are escaped byte by byte.
std::string encodePathElement(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

}  // namespace mqdz::service
