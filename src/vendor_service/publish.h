#pragma once

#include <string>

#include "base/expected.h"
#include "vendor_service/store.h"

namespace mqdz::service {

struct PublishOptions {
  std::string databasePath;
  std::string filesDir;
  std::string packagePath;  // the local package; hashed, and copied into filesDir
  std::string url;          // when set, the package is served from there and not copied
  std::string keyPath;      // when set, a PEM Ed25519 private key the package is signed with
  Release release;          // version, channel, platform, arch, force, texts, publishedAt
};

// Adds a release: computes the package's SHA-256, copies it into the files folder under its
// own name (refusing to replace a different file of that name, which older releases may
// still name), signs it when a key is given, and stores the row. Defaults: channel "stable",
// published now. Returns the stored release. Main thread of the publish command.
Expected<Release> publishRelease(const PublishOptions& options);

}  // namespace mqdz::service
