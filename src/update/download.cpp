#include "update/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_files.h"
#include "clientlib/curl_handle.h"
#include "clientlib/url.h"

namespace mqdz::update {

namespace {

struct Transfer {
  CURL* handle = nullptr;
  std::string target;
  const DownloadProgress* progress = nullptr;
  int fd = -1;
  std::int64_t written = 0;
  long refusedStatus = 0;  // a status other than 200, seen before anything was written
  std::string failure;     // a file error, with its final text
};

bool openTarget(Transfer& transfer) {
  transfer.fd = ::open(transfer.target.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (transfer.fd >= 0) return true;
  transfer.failure = "创建临时文件失败: " + osErrorText("open", transfer.target, errno);
  return false;
}

std::size_t writeChunk(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::size_t length = size * count;
  if (transfer.fd < 0) {
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
      transfer.refusedStatus = status;
      return 0;
    }
    if (!openTarget(transfer)) return 0;
  }
  for (std::size_t done = 0; done < length;) {
    ssize_t n = ::write(transfer.fd, data + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      transfer.failure = "写入文件失败: " + osErrorText("write", transfer.target, errno);
      return 0;
    }
    done += static_cast<std::size_t>(n);
  }
  transfer.written += static_cast<std::int64_t>(length);
  curl_off_t total = -1;
  curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
  if (total > 0 && *transfer.progress) (*transfer.progress)(transfer.written, total);
  return length;
}

}  // namespace

std::string packageFileName(std::string_view urlPath) {
  while (!urlPath.empty() && urlPath.back() == '/') urlPath.remove_suffix(1);
  auto slash = urlPath.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? urlPath : urlPath.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return "update";
  return std::string(name);
}

Expected<std::string> downloadUpdateFile(const std::string& url, const std::string& folder,
                                         const DownloadProgress& progress) {
  auto parts = client::parseUrl(url);
  if (!parts) return fail("下载地址不合法: " + parts.error());
  if (auto allowed = client::checkTransportAllowed(*parts); !allowed) {
    return fail("下载地址不合法: " + allowed.error());
  }
  client::CurlHandle handle = client::newCurlHandle();
  if (!handle) return fail("网络请求失败: 无法初始化 HTTP 客户端");

  Transfer transfer;
  transfer.handle = handle.get();
  transfer.target = folder + "/" + packageFileName(parts->path);
  transfer.progress = &progress;
  char detail[CURL_ERROR_SIZE] = {};
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeChunk);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);

  CURLcode code = curl_easy_perform(h);
  if (transfer.fd >= 0) ::close(transfer.fd);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (!transfer.failure.empty()) return fail(transfer.failure);
  if (transfer.refusedStatus != 0) {
    return fail("服务返回状态码 " + std::to_string(transfer.refusedStatus));
  }
  if (code != CURLE_OK) {
    if (status > 0) return fail("下载中断: " + client::curlErrorText(code, detail));
    return fail("网络请求失败: " + client::curlErrorText(code, detail));
  }
  if (status != 200) return fail("服务返回状态码 " + std::to_string(status));
  // An empty body never reached writeChunk; the package file must exist all the same.
  if (transfer.fd < 0) {
    if (!openTarget(transfer)) return fail(transfer.failure);
    ::close(transfer.fd);
  }
  return transfer.target;
}

}  // namespace mqdz::update
