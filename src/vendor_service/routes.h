#pragma once

#include <httplib.h>

#include <string>

namespace mqdz::service {

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: any free port
  std::string databasePath;
  std::string filesDir;
  std::string publicURL;  // base of package addresses; empty: http://<Host header>
  std::string product = "mqdz";
};

// Installs "POST /api/v1/client/update/check", "POST /api/v1/wish/submit" and
// "GET /files/<name>" on server. Handlers run on the server's worker threads, each with its
// own database connection; they log method, path and status, never a body.
// Fails (false) when the files folder cannot be served.
bool installRoutes(httplib::Server& server, const ServeOptions& options);

}  // namespace mqdz::service
