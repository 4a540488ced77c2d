#include "host/bridge.h"

#include <spdlog/spdlog.h>

#include <thread>

#include "base/translate.h"

namespace mqdz {
namespace {

struct Call {
  std::string method;
  Json args;
};

Expected<Call> parseCall(const std::string& message) {
  Json json = Json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object() || !json.contains("method") || !json["method"].is_string()) {
    return fail(_("参数无效: 调用消息应为 {method, args}"));
  }
  Call call{json["method"].get<std::string>(), Json::array()};
  if (auto it = json.find("args"); it != json.end() && !it->is_null()) {
    if (!it->is_array()) return fail(_("参数无效: args 应为列表"));
    call.args = std::move(*it);
  }
  return call;
}

// An exception must not end the process from a detached thread, nor leave the page's promise
// unsettled.
Expected<Json> runGuarded(const MethodHandler& handler, const Json& args) {
  try {
    return handler(args);
  } catch (const std::exception& e) {
    spdlog::error(fmt::runtime(_("内部错误: {}")), e.what());
    return fail(std::string(_("内部错误: ")) + e.what());
  }
}

}  // namespace

std::string encodeReply(const Expected<Json>& outcome) {
  // Texts from files and the system may hold invalid UTF-8; replace rather than throw.
  auto text = [](const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  if (outcome) return R"({"ok":true,"result":)" + text(*outcome) + "}";
  return R"({"ok":false,"error":)" + text(outcome.error()) + "}";
}

void dispatchCall(std::shared_ptr<const MethodTable> table, std::string message, Reply reply,
                  PostToMain postToMain) {
  // Runs on the call's own thread; owns the message and the reply until it settles.
  auto run = [table = std::move(table), message = std::move(message), reply = std::move(reply),
              postToMain = std::move(postToMain)]() mutable {
    auto call = parseCall(message);
    if (!call) return reply(encodeReply(call.failure()));
    auto it = table->find(call->method);
    if (it == table->end()) return reply(encodeReply(fail(_("未知的方法: ") + call->method)));
    const Method& method = it->second;
    if (method.runOn == RunOn::mainThread) {
      postToMain([table, &method, args = std::move(call->args), reply = std::move(reply)] {
        reply(encodeReply(runGuarded(method.handler, args)));
      });
      return;
    }
    Expected<Json> outcome = runGuarded(method.handler, call->args);
    if (!outcome) spdlog::info(fmt::runtime(_("{} 失败: {}")), call->method, outcome.error());
    reply(encodeReply(outcome));
  };
  std::thread(std::move(run)).detach();
}

}  // namespace mqdz
