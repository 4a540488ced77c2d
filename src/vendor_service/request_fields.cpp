/*
 * Turns a request body into a JSON object and reads its text fields one at a time, returning a
 * failure instead of throwing on malformed JSON.
 */
#include "vendor_service/request_fields.h"

#include "base/text.h"
#include "base/translate.h"

namespace mqdz::service {

Expected<nlohmann::json> parseObject(std::string_view body) {
  auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return fail(_("请求内容不是有效的 JSON 对象"));
  return json;
}

Expected<std::string> textField(const nlohmann::json& object, const char* key, bool required,
                                std::size_t maxChars) {
  auto it = object.find(key);
  std::string value;
  if (it != object.end() && !it->is_null()) {
    if (!it->is_string()) return fail(std::string(_("字段 ")) + key + _(" 应为文本"));
    value = it->get<std::string>();
  }
  // Blanks alone count as missing for a required field, but the value is returned untrimmed: " a "
  // keeps both blanks.
  if (required && trimSpace(value).empty()) return fail(std::string(_("缺少字段 ")) + key);
  if (countCodePoints(value) > maxChars) {
    return fail(fillIn(_("字段 %1 不能超过 %2 个字符"), {key, std::to_string(maxChars)}));
  }
  return value;
}

}  // namespace mqdz::service
