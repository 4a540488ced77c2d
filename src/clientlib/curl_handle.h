#pragma once

// libcurl easy handles for one transfer each. Any thread: every transfer has its own handle.

#include <curl/curl.h>

#include <memory>
#include <string>

namespace mqdz::client {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// A new handle with the settings every transfer of this program shares: only http and https,
// certificates and host names verified, no signals (transfers run on worker threads),
// transfers up to 64 KiB per write callback. Null when libcurl cannot make one.
CurlHandle newCurlHandle();

// The text of a failed transfer: libcurl's detailed message when it left one, else the
// message of the code.
std::string curlErrorText(CURLcode code, const char* detail);

}  // namespace mqdz::client
