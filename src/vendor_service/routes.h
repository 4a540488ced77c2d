#pragma once

#include <httplib.h>

#include <string>

#include "vendor_service/request_window.h"

namespace mqdz::service {

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: any free port
  std::string databasePath;
  std::string filesDir;
  std::string publicURL;  // base of package addresses, required: never taken from a request
  std::string product = "mqdz";
  std::size_t requestsPerMinute = kRequestsPerMinute;  // per client address, else 429
};

// Installs "POST /api/v1/client/update/check", "POST /api/v1/wish/submit" and
// "GET /files/<name>" on server. Handlers run on the server's worker threads, each with its
// own database connection; they log method, path (control bytes escaped) and status, never a
// body. An address past its requests per minute gets 429 {"msg": "请求过于频繁，请稍后再试"}.
// Fails (false) when the files folder cannot be served.
bool installRoutes(httplib::Server& server, const ServeOptions& options);

}  // namespace mqdz::service
