/*
 * Splits an address with libcurl's URL parser and decides from its scheme and host whether it may
 * be contacted. parseUrl lower-cases the scheme, which checkTransportAllowed relies on for its
 * plain comparisons. isLoopbackHost judges the host's text alone and looks up no names.
 */
#include "clientlib/url.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <memory>

#include "base/owned.h"
#include "base/text.h"
#include "base/translate.h"

namespace mqdz::client {

namespace {

Expected<std::string> urlPart(CURLU* handle, CURLUPart part, unsigned int flags) {
  char* raw = nullptr;
  CURLUcode code = curl_url_get(handle, part, &raw, flags);
  // curl allocates the part; owning it here frees it on each return path.
  Owned<char, curl_free> owned(raw);
  // A missing host becomes empty text instead of a failure, and empty text does not count as
  // loopback.
  if (code == CURLUE_NO_HOST && part == CURLUPART_HOST) return std::string();
  if (code != CURLUE_OK) return fail(curl_url_strerror(code));
  return std::string(raw);
}

}  // namespace

Expected<UrlParts> parseUrl(const std::string& url) {
  Owned<CURLU, curl_url_cleanup> handle(curl_url());
  if (!handle) return fail("out of memory");
  // Only absolute addresses: a relative one would be completed with a guessed scheme.
  CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK) return fail(curl_url_strerror(code));
  auto scheme = urlPart(handle.get(), CURLUPART_SCHEME, 0);
  if (!scheme) return scheme.failure();
  auto host = urlPart(handle.get(), CURLUPART_HOST, 0);
  if (!host) return host.failure();
  auto path = urlPart(handle.get(), CURLUPART_PATH, CURLU_URLDECODE);
  if (!path) return path.failure();
  return UrlParts{asciiLower(*scheme), *host, *path};
}

bool isLoopbackHost(std::string_view host) {
  if (asciiLower(host) == "localhost") return true;
  std::string bare(host);
  // inet_pton takes no brackets, so "[::1]" is cut to "::1" first.
  if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') {
    bare = bare.substr(1, bare.size() - 2);
    in6_addr v6{};
    return inet_pton(AF_INET6, bare.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
  }
  in_addr v4{};
  if (inet_pton(AF_INET, bare.c_str(), &v4) != 1) return false;
  return (ntohl(v4.s_addr) >> 24) == 127;
}

Status checkTransportAllowed(const UrlParts& url) {
  if (url.scheme == "https") return okStatus();
  if (url.scheme == "http") {
    if (isLoopbackHost(url.host)) return okStatus();
    return fail(_("仅本机地址可使用 HTTP，其他地址必须使用 HTTPS"));
  }
  return fail(_("不支持的协议: ") + url.scheme);
}

}  // namespace mqdz::client
