#pragma once

#include <string>

#include "base/expected.h"
#include "base/translate.h"
#include "vendor_service/store.h"

namespace mqdz::service {

inline constexpr const char* kNeedsKey =
    N_("发布更新包需要签名私钥 (--key)；仅供测试的未签名发布请加 --unsigned");

struct PublishOptions {
  std::string databasePath;
  std::string filesDir;
  std::string packagePath;       // the local package; hashed, and copied into filesDir
  std::string url;               // when set, the package is served from there and not copied
  std::string keyPath;           // a PEM Ed25519 private key the manifest is signed with
  bool unsigned_ = false;        // publish without a signature (for tests); refused otherwise
  std::string product = "mqdz";  // the manifest's product code
  Release release;               // version, channel, platform, arch, force, texts, publishedAt
};

// Adds a release: computes the package's SHA-256, copies it into the files folder under its
// own name (refusing to replace a different file of that name, which older releases may
// still name), signs its manifest (product, version, platform, arch, hash) with the key, and
// stores the row. Without a key it fails with kNeedsKey unless `unsigned_` is set; no program
// built with a key installs such a release. Defaults: channel "stable",
// published now. Returns the stored release. Main thread of the publish command.
Expected<Release> publishRelease(const PublishOptions& options);

}  // namespace mqdz::service
