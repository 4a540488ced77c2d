#pragma once

// libcurl easy handles for one transfer each. Any thread: every transfer has its own handle.

#include <curl/curl.h>

#include <memory>
#include <string>

#include "base/owned.h"

namespace mqdz::client {

using CurlHandle = Owned<CURL, curl_easy_cleanup>;
using CurlList = Owned<curl_slist, curl_slist_free_all>;

// A new handle with the settings every transfer of this program shares: only http and https,
// certificates and host names verified, no signals (transfers run on worker threads),
// transfers up to 64 KiB per write callback. Null when libcurl cannot make one.
CurlHandle newCurlHandle();

// The text of a failed transfer: libcurl's detailed message when it left one, else the
// message of the code.
std::string curlErrorText(CURLcode code, const char* detail);

}  // namespace mqdz::client
