#pragma once

// Fetching an update package to disk.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace mqdz::update {

// Bytes written so far and the length the reply declared (always > 0 when called).
using DownloadProgress = std::function<void(std::int64_t written, std::int64_t total)>;

// The file name for a package address's decoded path: its last element, or "update" when the
// path has none (empty, only slashes, or a "." or ".." that would name a folder). Pure.
std::string packageFileName(std::string_view urlPath);

// GETs url (HTTPS, or HTTP to a loopback host only) and streams the body in chunks of at most
// 64 KiB into folder/packageFileName, calling progress once per chunk when the reply declared
// a length. Only status 200 writes anything. No overall time limit; a transfer that stalls
// below 1 byte/s for 60 s is given up. Fails with "下载地址不合法: …", "网络请求失败: …",
// "服务返回状态码 N", "创建临时文件失败: …", "写入文件失败: …" or "下载中断: …". Returns the
// file's path. Blocks the calling thread (the update thread); progress runs on it too.
Expected<std::string> downloadUpdateFile(const std::string& url, const std::string& folder,
                                         const DownloadProgress& progress);

}  // namespace mqdz::update
