#pragma once

// The client of the vendor's web service: JSON over HTTP(S) with one request routine.

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "base/expected.h"
#include "clientlib/config.h"
#include "clientlib/json_record.h"

namespace mqdz::client {

// Made once at start-up and only read afterwards, so any number of threads may use it at once.
struct APIClient {
  ClientConfig config;
  // Connecting, sending, waiting and reading the reply together.
  std::chrono::milliseconds requestTimeout{8000};
};

// Sends method to the service address plus path, with body (compact JSON, keys in the order
// the object holds them) when given, and fills reply from a 2xx answer when given. Failures
// carry the exact texts the user sees: "序列化请求失败: …", "创建请求失败: …",
// "网络请求失败: …", "读取响应失败: …", "解析响应失败: …", or for a status outside 200 to 299
// the service's "msg"/"error"/"message", else its trimmed body, else "服务返回状态码 N".
// Blocks the calling thread for at most client.requestTimeout; any thread. Logs nothing (the
// body may hold a phone number). The reply's targets are owned by the caller.
Status requestJSON(const APIClient& client, std::string_view method, std::string_view path,
                   const std::optional<nlohmann::ordered_json>& body,
                   const std::optional<RecordRef>& reply);

// The error text of a reply whose status is outside 200 to 299. Pure, any thread.
std::string serviceErrorText(long status, std::string_view body);

}  // namespace mqdz::client
