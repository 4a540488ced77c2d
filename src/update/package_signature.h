#pragma once

// Ed25519 signatures of update manifests (package_manifest.h). The package's SHA-256 only shows
// that the package is the one the service named; the signed manifest, that the vendor's key
// named it, for this product, version, platform and architecture.

#include <string>
#include <string_view>

#include "base/expected.h"

namespace mqdz::update {

// Checks that `signatureBase64` is a signature of `message` by `publicKeyBase64` (the 32 bytes
// of an Ed25519 public key, base64). Fails with "本程序未内置更新公钥", "缺少签名",
// "签名不正确" or "内置公钥无效". Pure, any thread.
Status verifySignature(std::string_view message, const std::string& publicKeyBase64,
                       const std::string& signatureBase64);

// The base64 Ed25519 signature of `message` with the private key in the PEM file at
// `privateKeyPath` (as `openssl genpkey -algorithm ed25519` writes it). Any thread.
Expected<std::string> signText(std::string_view message, const std::string& privateKeyPath);

// The base64 public key that belongs to a PEM private key file. Any thread.
Expected<std::string> publicKeyOf(const std::string& privateKeyPath);

}  // namespace mqdz::update
