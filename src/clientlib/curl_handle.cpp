/*
 * Prepares libcurl handles with common options and words their failures.
 */
#include "clientlib/curl_handle.h"

#include <mutex>

namespace mqdz::client {

CurlHandle newCurlHandle() {
  static std::once_flag initialised;
  // Global setup must be complete before a handle is made; call_once also makes threads arriving
  // meanwhile wait for it.
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CurlHandle handle(curl_easy_init());
  if (!handle) return handle;
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 demands that the certificate match the host name.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 65536L);
  return handle;
}

std::string curlErrorText(CURLcode code, const char* detail) {
  if (detail != nullptr && *detail != '\0') return detail;
  return curl_easy_strerror(code);
}

}  // namespace mqdz::client
