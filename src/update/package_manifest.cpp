/*
 * Writes a manifest as JSON, reads a signed one back into fields, and compares those fields with
 * the running program. verifyManifest has to come before checkManifestFits, which takes the fields
 * as given and looks at no signature.
 */
#include "update/package_manifest.h"

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "base/translate.h"
#include "update/package_signature.h"
#include "update/version_order.h"

namespace mqdz::update {

std::string manifestText(const PackageManifest& manifest) {
  // ordered_json keeps the order of insertion; plain json would sort the keys, put "arch" first
  // and so change the signed bytes.
  nlohmann::ordered_json json;
  json["productCode"] = manifest.productCode;
  json["version"] = manifest.version;
  json["platform"] = manifest.platform;
  json["arch"] = manifest.arch;
  json["sha256"] = manifest.sha256;
  return json.dump();
}

Expected<PackageManifest> verifyManifest(const SignedManifest& signedManifest,
                                         const std::string& publicKeyBase64,
                                         std::string_view offeredSha256) {
  if (publicKeyBase64.empty()) return fail(_("本程序未内置更新公钥"));
  if (signedManifest.manifest.empty()) return fail(_("缺少签名"));
  // The signature covers the text as received, so it is checked before parsing; writing the JSON
  // out again could change spacing or key order.
  if (auto valid =
          verifySignature(signedManifest.manifest, publicKeyBase64, signedManifest.signature);
      !valid) {
    return valid.failure();
  }
  // The false turns exceptions off: bad JSON comes back as a discarded value.
  auto json = nlohmann::json::parse(signedManifest.manifest, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return fail(_("签名清单无效"));
  PackageManifest manifest;
  struct Key {
    const char* name;
    std::string* target;
  };
  for (Key key : {Key{"productCode", &manifest.productCode}, Key{"version", &manifest.version},
                  Key{"platform", &manifest.platform}, Key{"arch", &manifest.arch},
                  Key{"sha256", &manifest.sha256}}) {
    // A missing, non-string or empty value fails the whole manifest; other keys are ignored.
    auto it = json.find(key.name);
    if (it == json.end() || !it->is_string() || it->get<std::string>().empty()) {
      return fail(_("签名清单无效"));
    }
    *key.target = it->get<std::string>();
  }
  // Only the offered hash is trimmed: " AB12 " matches "ab12" in the manifest.
  if (asciiLower(manifest.sha256) != asciiLower(trimSpace(offeredSha256))) {
    return fail(_("签名清单与更新包不符"));
  }
  return manifest;
}

Status checkManifestFits(const PackageManifest& manifest, const RunningProgram& running) {
  if (manifest.productCode != running.productCode) {
    return fail(_("更新包与本程序不匹配: 更新包属于 ") + manifest.productCode + _("，本程序是 ") +
                running.productCode);
  }
  if (manifest.platform != running.platform || manifest.arch != running.arch) {
    return fail(_("更新包与本程序不匹配: 更新包用于 ") + manifest.platform + "/" + manifest.arch +
                _("，本程序是 ") + running.platform + "/" + running.arch);
  }
  // Zero is refused too, so the same version is not installed again.
  if (compareVersions(manifest.version, running.version) <= 0) {
    return fail(fillIn(_("更新包版本 %1 不高于当前版本 %2"), {manifest.version, running.version}));
  }
  return okStatus();
}

}  // namespace mqdz::update
