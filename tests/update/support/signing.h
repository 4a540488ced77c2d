#pragma once

// Manifests signed with the test keys in tests/fixtures/update_signing, for a program that
// runs as version kRunningVersion.

#include <string>

#include "update/package_manifest.h"

namespace mqdz::test {

inline constexpr const char* kRunningVersion = "26.09.081007";
inline constexpr const char* kNewerVersion = "26.10.010900";

std::string signingKeyFile(const std::string& name);
// The public half of test_signing_key.pem, base64.
std::string testPublicKey();
update::RunningProgram testRunningProgram();
// A manifest of kNewerVersion for this platform and architecture naming sha256.
update::PackageManifest manifestFor(const std::string& sha256);
// manifest signed with the fixture key of that name.
update::SignedManifest signManifest(const update::PackageManifest& manifest,
                                    const std::string& keyName = "test_signing_key.pem");

}  // namespace mqdz::test
