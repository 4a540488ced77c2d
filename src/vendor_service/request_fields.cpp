#include "vendor_service/request_fields.h"

#include "base/text.h"

namespace mqdz::service {

Expected<nlohmann::json> parseObject(std::string_view body) {
  auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return fail("请求内容不是有效的 JSON 对象");
  return json;
}

Expected<std::string> textField(const nlohmann::json& object, const char* key, bool required,
                                std::size_t maxChars) {
  auto it = object.find(key);
  std::string value;
  if (it != object.end() && !it->is_null()) {
    if (!it->is_string()) return fail(std::string("字段 ") + key + " 应为文本");
    value = it->get<std::string>();
  }
  if (required && trimSpace(value).empty()) return fail(std::string("缺少字段 ") + key);
  if (countCodePoints(value) > maxChars) {
    return fail(std::string("字段 ") + key + " 不能超过 " + std::to_string(maxChars) + " 个字符");
  }
  return value;
}

}  // namespace mqdz::service
