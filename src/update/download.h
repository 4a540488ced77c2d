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

// Redirects followed before a download gives up with "重定向次数过多".
inline constexpr int kMaxRedirects = 5;

// A package stops once it grows past this, whatever length it declared.
inline constexpr std::int64_t kMaxPackageBytes = std::int64_t{1} << 30;

// Whether a download at `from` may go on at `to`: `to` under the rule of every address
// (HTTPS, or HTTP to a loopback host), and never from HTTPS to anything else. Fails with
// "重定向下载地址不合法: …". Pure.
Status checkRedirect(const std::string& from, const std::string& to);

// GETs url (HTTPS, or HTTP to a loopback host only), following up to kMaxRedirects redirects
// (301, 302, 303, 307, 308) each checked by checkRedirect, and streams the body in chunks of at
// most 64 KiB into folder/packageFileName(url's path), calling progress once per chunk when the
// reply declared a length. Only status 200 writes anything. A body longer than its declared
// length, or than maxBytes, stops the transfer: "下载内容超出声明的长度" or "下载内容超过 N 字节的
// 上限" (the partial file stays for the caller's folder to be removed). No overall time limit;
// a transfer that stalls below 1 byte/s for 60 s is given up. Other failures:
// "下载地址不合法: …", "重定向…", "网络请求失败: …", "服务返回状态码 N", "创建临时文件失败: …",
// "写入文件失败: …" or "下载中断: …". Returns the file's path. Blocks the calling thread (the
// update thread); progress runs on it too.
Expected<std::string> downloadUpdateFile(const std::string& url, const std::string& folder,
                                         const DownloadProgress& progress,
                                         std::int64_t maxBytes = kMaxPackageBytes);

}  // namespace mqdz::update
