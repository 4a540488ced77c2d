/*
 * Downloads a package over HTTP with libcurl, following redirects by hand. downloadUpdateFile
 * checks the first address, then performs one request per hop on the same handle, and each
 * redirect target passes checkRedirect before it is requested. The body arrives through
 * writeChunk, which opens the file only at the first chunk of a 200 reply. Both sides share a
 * Transfer, where the callback leaves the reason for stopping, since libcurl itself only learns
 * that the write was refused.
 */
#include "update/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_files.h"
#include "base/translate.h"
#include "clientlib/curl_handle.h"
#include "clientlib/url.h"

namespace mqdz::update {

namespace {

struct Transfer {
  CURL* handle = nullptr;
  std::string target;
  const DownloadProgress* progress = nullptr;
  std::int64_t maxBytes = 0;
  // Stays -1 until the first accepted chunk, so it also tells whether any reply has been taken as
  // the package.
  int fd = -1;
  std::int64_t written = 0;
  long refusedStatus = 0;   // a status other than 200, seen before anything was written
  bool redirected = false;  // a 3xx reply, whose body is not the package
  std::string failure;      // a file error or an overlong body, with its final text
};

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Truncates a file already at the target, so old content never trails a shorter package. On
// failure the text is left in transfer.failure.
bool openTarget(Transfer& transfer) {
  transfer.fd = ::open(transfer.target.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (transfer.fd >= 0) return true;
  transfer.failure = _("创建临时文件失败: ") + osErrorText("open", transfer.target, errno);
  return false;
}

// Called by libcurl for each piece of a body. Returning fewer bytes than were offered makes the
// transfer end with CURLE_WRITE_ERROR, which is how the `return 0` paths stop it.
std::size_t writeChunk(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::size_t length = size * count;
  if (transfer.fd < 0) {
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    if (isRedirect(status)) {
      transfer.redirected = true;
      // Claims the bytes without storing them, so the request ends normally and the loop can go on
      // to the next address.
      return length;
    }
    if (status != 200) {
      transfer.refusedStatus = status;
      return 0;
    }
    if (!openTarget(transfer)) return 0;
  }
  // Remains -1 when the reply declares no length; the declared-length check and the progress call
  // are then skipped.
  curl_off_t total = -1;
  curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
  // Both limits are tested before writing, so the file never grows past them. With maxBytes 100,
  // 90 written and a chunk of 20, after is 110 and none of the chunk is stored.
  const std::int64_t after = transfer.written + static_cast<std::int64_t>(length);
  if (after > transfer.maxBytes) {
    transfer.failure = fillIn(_("下载内容超过 %1 字节的上限"), {std::to_string(transfer.maxBytes)});
    return 0;
  }
  if (total >= 0 && after > total) {
    transfer.failure = _("下载内容超出声明的长度");
    return 0;
  }
  // write may take only part of the chunk, so it resumes at the first byte not yet stored.
  for (std::size_t done = 0; done < length;) {
    ssize_t n = ::write(transfer.fd, data + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      transfer.failure = _("写入文件失败: ") + osErrorText("write", transfer.target, errno);
      return 0;
    }
    done += static_cast<std::size_t>(n);
  }
  transfer.written += static_cast<std::int64_t>(length);
  if (total > 0 && *transfer.progress) (*transfer.progress)(transfer.written, total);
  return length;
}

// The rule every address of a download is held to, the first and each redirect's.
Expected<client::UrlParts> checkAddress(const std::string& url) {
  auto parts = client::parseUrl(url);
  if (!parts) return fail(_("下载地址不合法: ") + parts.error());
  if (auto allowed = client::checkTransportAllowed(*parts); !allowed) {
    return fail(_("下载地址不合法: ") + allowed.error());
  }
  return parts;
}

}  // namespace

// "/files/app.zip/" gives "app.zip", and "/" gives "update". The result never holds a slash, so it
// stays one element when joined to a folder.
std::string packageFileName(std::string_view urlPath) {
  while (!urlPath.empty() && urlPath.back() == '/') urlPath.remove_suffix(1);
  auto slash = urlPath.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? urlPath : urlPath.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return "update";
  return std::string(name);
}

Status checkRedirect(const std::string& from, const std::string& to) {
  auto origin = client::parseUrl(from);
  if (!origin) return fail(_("下载地址不合法: ") + origin.error());
  auto next = checkAddress(to);
  if (!next) return fail(_("重定向") + next.error());
  // checkAddress would accept plain HTTP to a loopback host, so leaving HTTPS needs this test of
  // its own.
  if (origin->scheme == "https" && next->scheme != "https") {
    return fail(_("重定向下载地址不合法: 不允许从 HTTPS 转到 HTTP"));
  }
  return okStatus();
}

Expected<std::string> downloadUpdateFile(const std::string& url, const std::string& folder,
                                         const DownloadProgress& progress, std::int64_t maxBytes) {
  auto parts = checkAddress(url);
  if (!parts) return parts.failure();
  client::CurlHandle handle = client::newCurlHandle();
  if (!handle) return fail(_("网络请求失败: 无法初始化 HTTP 客户端"));

  Transfer transfer;
  transfer.handle = handle.get();
  // The name comes from the address the user was offered, not from where it redirects.
  transfer.target = folder + "/" + packageFileName(parts->path);
  transfer.progress = &progress;
  transfer.maxBytes = maxBytes;
  // libcurl writes its error details here during a transfer, so the buffer has to live as long as
  // the requests do.
  char detail[CURL_ERROR_SIZE] = {};
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeChunk);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
  // Redirects are followed here, one hop at a time, so that each is checked before it is asked.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);

  std::string address = url;
  long status = 0;
  CURLcode code = CURLE_OK;
  for (int hops = 0;; ++hops) {
    transfer.redirected = false;
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // Past this line the reply is a redirect and no file is open, so the returns below leave no
    // descriptor behind.
    if (code != CURLE_OK || !isRedirect(status) || transfer.fd >= 0) break;
    const char* location = nullptr;
    // libcurl gives the target as an absolute URL, with a relative Location already resolved
    // against the current address.
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    if (location == nullptr) break;
    // hops counts the redirects already followed: the fifth is taken at hops 4, and a sixth fails
    // here at hops 5.
    if (hops == kMaxRedirects) return fail(_("重定向次数过多"));
    // Copied because the string belongs to the handle, which is used again for the next request.
    const std::string next = location;
    if (auto allowed = checkRedirect(address, next); !allowed) return allowed.failure();
    address = next;
  }
  if (transfer.fd >= 0) ::close(transfer.fd);
  // The callback's own reasons come first: after a refused chunk, code holds only a general write
  // error.
  if (!transfer.failure.empty()) return fail(transfer.failure);
  if (transfer.refusedStatus != 0) {
    return fail(_("服务返回状态码 ") + std::to_string(transfer.refusedStatus));
  }
  if (code != CURLE_OK) {
    // A status means that a reply had begun, so the transfer broke off midway; zero means none
    // arrived.
    if (status > 0) return fail(_("下载中断: ") + client::curlErrorText(code, detail));
    return fail(_("网络请求失败: ") + client::curlErrorText(code, detail));
  }
  // Catches replies without a body, such as an empty 404, and redirects that name no target.
  if (status != 200) return fail(_("服务返回状态码 ") + std::to_string(status));
  // An empty body never reached writeChunk; the package file must exist all the same.
  if (transfer.fd < 0) {
    if (!openTarget(transfer)) return fail(transfer.failure);
    ::close(transfer.fd);
  }
  return transfer.target;
}

}  // namespace mqdz::update
