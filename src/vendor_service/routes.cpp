/*
 * Serves update checks, wishes and package downloads over HTTP. A request first passes the
 * per-address limit, then reaches its handler, which validates the body before it opens the
 * database, so a malformed one costs no connection. Bad input is answered with 400 and its reason,
 * database trouble with a general 500. One request window is shared by the server's workers, while
 * each route keeps its own copy of the options.
 */
#include "vendor_service/routes.h"

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/translate.h"
#include "vendor_service/log_text.h"
#include "vendor_service/offer.h"
#include "vendor_service/request_window.h"
#include "vendor_service/store.h"
#include "vendor_service/wish_intake.h"

namespace mqdz::service {

namespace {

void replyJson(httplib::Response& response, int status, const nlohmann::ordered_json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json; charset=utf-8");
}

void replyMessage(httplib::Response& response, int status, const std::string& message) {
  // The inner pair starts with a string, so the braces build an object, {"msg": ...}, and not an
  // array.
  replyJson(response, status, nlohmann::ordered_json{{"msg", message}});
}

// Database trouble is the operator's business: the details go to the log, not to the client.
void replyInternal(httplib::Response& response, const std::string& detail) {
  std::fprintf(stderr, "mqdz-service: %s\n", detail.c_str());
  replyMessage(response, 500, _("服务内部错误"));
}

// Drops trailing slashes because offerReply puts "/files/" between the base and the name; "base//"
// becomes "base".
std::string filesBase(const ServeOptions& options) {
  std::string base = options.publicURL;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

void handleCheck(const httplib::Request& request, httplib::Response& response,
                 const ServeOptions& options) {
  auto check = parseCheckRequest(request.body, options.product);
  if (!check) return replyMessage(response, 400, check.error());
  auto store = openStore(options.databasePath);
  if (!store) return replyInternal(response, store.error());
  auto releases = releasesFor(*store, check->platform, check->arch);
  if (!releases) return replyInternal(response, releases.error());
  replyJson(response, 200, offerReply(*releases, *check, filesBase(options)));
}

void handleWish(const httplib::Request& request, httplib::Response& response,
                const ServeOptions& options) {
  auto wish = parseWishRequest(request.body, options.product);
  if (!wish) return replyMessage(response, 400, wish.error());
  auto store = openStore(options.databasePath);
  if (!store) return replyInternal(response, store.error());
  auto stored = insertWish(*store, *wish);
  if (!stored) return replyInternal(response, stored.error());
  replyMessage(response, 200, _("提交成功"));
}

}  // namespace

bool installRoutes(httplib::Server& server, const ServeOptions& options) {
  // 64 KiB leaves room for the longest wish field: 4000 characters at 12 bytes each, as escaped
  // surrogate pairs, take 48000 bytes.
  server.set_payload_max_length(64 * 1024);
  // Shared because the handler is stored as a copyable std::function and outlives this call, while
  // a RequestWindow holds a mutex and cannot be copied.
  auto window = std::make_shared<RequestWindow>(options.requestsPerMinute);
  // Runs ahead of the routes and the file mount, so downloads count towards the limit as well.
  server.set_pre_routing_handler(
      [window](const httplib::Request& request, httplib::Response& response) {
        if (window->admit(request.remote_addr, RequestWindow::Clock::now())) {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        replyMessage(response, 429, _("请求过于频繁，请稍后再试"));
        return httplib::Server::HandlerResponse::Handled;
      });
  server.Post("/api/v1/client/update/check",
              [options](const httplib::Request& request, httplib::Response& response) {
                handleCheck(request, response, options);
              });
  server.Post("/api/v1/wish/submit",
              [options](const httplib::Request& request, httplib::Response& response) {
                handleWish(request, response, options);
              });
  server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
    std::fprintf(stderr, "%s %s %d\n", escapeForLog(request.method).c_str(),
                 escapeForLog(request.path).c_str(), response.status);
  });
  return server.set_mount_point("/files", options.filesDir);
}

}  // namespace mqdz::service
