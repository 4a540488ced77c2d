#pragma once

// Reading request bodies: one JSON object with text fields. Failure texts are the "msg" of
// the 400 reply. Pure, any thread.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace mqdz::service {

Expected<nlohmann::json> parseObject(std::string_view body);

// The text under key; a missing key or null gives "" (then "缺少字段 <key>" when required).
Expected<std::string> textField(const nlohmann::json& object, const char* key, bool required);

}  // namespace mqdz::service
