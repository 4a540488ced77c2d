#pragma once

// SHA-256 of a file, read as a stream. Any thread.

#include <string>

#include "base/expected.h"

namespace mqdz::update {

// 64 lowercase hex digits. Fails with "打开文件失败: …" or "读取文件失败: …".
Expected<std::string> sha256FileHex(const std::string& path);

// Succeeds when the file's digest equals expected, trimmed, ignoring letter case; an empty
// expected text matches nothing. Fails with "SHA256 不匹配" or the texts of sha256FileHex.
Status verifyFileSHA256(const std::string& path, const std::string& expected);

}  // namespace mqdz::update
