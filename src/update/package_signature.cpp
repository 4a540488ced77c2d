/*
 * Signs and verifies with Ed25519 through OpenSSL. Keys and signatures come in and go out as
 * base64 and are raw bytes in between, except the private key, which is read from a PEM file.
 * OpenSSL objects sit in owning handles, so each early return frees them.
 */
#include "update/package_signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "base/owned.h"
#include "base/translate.h"

namespace mqdz::update {
namespace {

using Bytes = std::vector<unsigned char>;

using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using Context = Owned<EVP_MD_CTX, EVP_MD_CTX_free>;

// Every started group of three bytes takes four characters: 32 bytes give 4 * (34 / 3) = 44, and
// 64 give 88. EVP_EncodeBlock also writes a closing NUL, which lands on the string's own
// terminator.
std::string encode(const Bytes& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Standard base64 with its padding; nothing else is accepted.
Expected<Bytes> decode(const std::string& text) {
  if (text.empty() || text.size() % 4 != 0) return fail(_("不是 base64 文本"));
  Bytes out(text.size() / 4 * 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return fail(_("不是 base64 文本"));
  // EVP_DecodeBlock counts the padding as zero bytes.
  std::size_t length = static_cast<std::size_t>(n);
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --length;
  out.resize(length);
  return out;
}

Expected<Key> readPrivateKey(const std::string& privateKeyPath) {
  FILE* file = std::fopen(privateKeyPath.c_str(), "rb");
  if (file == nullptr) return fail(_("无法读取私钥文件: ") + privateKeyPath);
  // With no callback given, OpenSSL's default one asks for the passphrase if the key is encrypted.
  Key key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  // PEM_read_PrivateKey loads other kinds as well, such as RSA, so the type is checked here.
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
    return fail(_("私钥文件不是 Ed25519 私钥: ") + privateKeyPath);
  }
  return key;
}

}  // namespace

Status verifySignature(std::string_view message, const std::string& publicKeyBase64,
                       const std::string& signatureBase64) {
  // Empty inputs are caught before decoding, which would otherwise report them as an invalid key
  // or a wrong signature.
  if (publicKeyBase64.empty()) return fail(_("本程序未内置更新公钥"));
  if (signatureBase64.empty()) return fail(_("缺少签名"));
  auto keyBytes = decode(publicKeyBase64);
  // A 44-character key decodes to 33 bytes, and its one '=' takes that down to 32.
  if (!keyBytes || keyBytes->size() != 32) return fail(_("内置公钥无效"));
  auto signature = decode(signatureBase64);
  if (!signature || signature->size() != 64) return fail(_("签名不正确"));
  Key key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, keyBytes->data(), keyBytes->size()));
  Context context(EVP_MD_CTX_new());
  // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses a digest
  // here.
  if (!key || !context ||
      EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return fail(_("内置公钥无效"));
  }
  // Only 1 means a match. 0 is a mismatch and a negative value an error, so a plain truth test
  // would accept errors.
  if (EVP_DigestVerify(context.get(), signature->data(), signature->size(),
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
    return fail(_("签名不正确"));
  }
  return okStatus();
}

Expected<std::string> signText(std::string_view message, const std::string& privateKeyPath) {
  auto key = readPrivateKey(privateKeyPath);
  if (!key) return key.failure();
  Context context(EVP_MD_CTX_new());
  Bytes signature(64);
  // Goes in as the room available and comes back as the bytes written, hence the resize below.
  std::size_t length = signature.size();
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key->get()) != 1 ||
      EVP_DigestSign(context.get(), signature.data(), &length,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
    return fail(_("签名失败"));
  }
  signature.resize(length);
  return encode(signature);
}

Expected<std::string> publicKeyOf(const std::string& privateKeyPath) {
  auto key = readPrivateKey(privateKeyPath);
  if (!key) return key.failure();
  Bytes raw(32);
  std::size_t length = raw.size();
  // length works as in signText: capacity in, size out.
  if (EVP_PKEY_get_raw_public_key(key->get(), raw.data(), &length) != 1) {
    return fail(_("无法取出公钥"));
  }
  raw.resize(length);
  return encode(raw);
}

}  // namespace mqdz::update
