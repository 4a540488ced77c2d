/*
 * Hashes a file in blocks through OpenSSL's EVP interface and compares the hex result with an
 * expected text. A path that cannot be opened fails before any hashing, and verifyFileSHA256
 * passes such failures on unchanged, so a mismatch is reported only for a file that was read to
 * its end.
 */
#include "update/sha256_file.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "base/os_files.h"
#include "base/owned.h"
#include "base/text.h"
#include "base/translate.h"

namespace mqdz::update {

namespace {

// Closes the descriptor on every return path; it is created after the open check, so it never
// holds a negative descriptor.
struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

}  // namespace

Expected<std::string> sha256FileHex(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(_("打开文件失败: ") + osErrorText("open", path, errno));
  FdCloser closer{fd};
  Owned<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    return fail(_("读取文件失败: 无法初始化 SHA-256"));
  }
  std::vector<unsigned char> buffer(65536);
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      // A signal can interrupt read before any data arrives; nothing was consumed, so the same
      // read is tried again.
      if (errno == EINTR) continue;
      return fail(_("读取文件失败: ") + osErrorText("read", path, errno));
    }
    // Zero is the end of the file; an empty file gets here at once and yields the digest of no
    // bytes, not a failure.
    if (n == 0) break;
    EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(n));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0xAF becomes "af", so the 32 bytes of a SHA-256 digest give 64
    // digits.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

Status verifyFileSHA256(const std::string& path, const std::string& expected) {
  auto actual = sha256FileHex(path);
  if (!actual) return actual.failure();
  std::string_view wanted = trimSpace(expected);
  // The empty test comes after hashing, so an unreadable file is reported as such even when no
  // hash was given.
  if (wanted.empty() || asciiLower(wanted) != *actual) return fail(_("SHA256 不匹配"));
  return okStatus();
}

}  // namespace mqdz::update
