#pragma once

// Ed25519 signatures of update packages, beyond their SHA-256: the hash only shows that the
// package is the one the service named; the signature, that the vendor's key made it.

#include <string>

#include "base/expected.h"

namespace mqdz::update {

// Packages larger than this are not signed or checked (they are read whole: Ed25519 signs the
// message itself, not a digest).
inline constexpr std::size_t kMaxSignedBytes = std::size_t{1} << 30;

// Checks that `signatureBase64` is a signature of the file at `path` by `publicKeyBase64` (the
// 32 bytes of an Ed25519 public key, base64). Fails with "缺少签名", "签名不正确" or a short
// text naming what could not be read. Any thread; reads the whole file.
Status verifyPackageSignature(const std::string& path, const std::string& publicKeyBase64,
                              const std::string& signatureBase64);

// The base64 Ed25519 signature of the file at `path` with the private key in the PEM file at
// `privateKeyPath` (as `openssl genpkey -algorithm ed25519` writes it). Any thread.
Expected<std::string> signPackage(const std::string& path, const std::string& privateKeyPath);

// The base64 public key that belongs to a PEM private key file. Any thread.
Expected<std::string> publicKeyOf(const std::string& privateKeyPath);

}  // namespace mqdz::update
