#pragma once

// What an update package claims to be, signed by the vendor. The manifest travels in the
// service's offer ("manifest", beside "signature"), not inside the package: it names the
// package's SHA-256, which a file inside the package could not hold, and the service can hand
// it out before anything is downloaded.

#include <string>
#include <string_view>

#include "base/expected.h"

namespace mqdz::update {

struct PackageManifest {
  std::string productCode;  // "productCode"
  std::string version;      // "version"
  std::string platform;     // "platform", as runningPlatform() names it
  std::string arch;         // "arch", as runningArch() names it
  std::string sha256;       // "sha256": the package's hash, 64 lowercase hex digits
};

// The manifest text and its signature as the offer carries them.
struct SignedManifest {
  std::string manifest;   // compact JSON, signed byte for byte
  std::string signature;  // Ed25519 over manifest, base64
};

// The program an update would replace.
struct RunningProgram {
  std::string productCode;
  std::string version;
  std::string platform;
  std::string arch;
};

// Compact JSON, keys in the order above: the bytes the vendor signs. Pure.
std::string manifestText(const PackageManifest& manifest);

// The signed manifest's content, once its signature by publicKeyBase64 holds and it names the
// package whose hash was checked (offeredSha256, compared ignoring case and surrounding blanks).
// Fails with the texts of verifySignature, "签名清单无效" or "签名清单与更新包不符". Pure.
Expected<PackageManifest> verifyManifest(const SignedManifest& signedManifest,
                                         const std::string& publicKeyBase64,
                                         std::string_view offeredSha256);

// Whether the package may replace the running program: same product, platform and architecture
// ("更新包与本程序不匹配: …"), and a version above the running one ("更新包版本 X 不高于当前版本
// Y"). Pure.
Status checkManifestFits(const PackageManifest& manifest, const RunningProgram& running);

}  // namespace mqdz::update
