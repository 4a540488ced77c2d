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
// Longer than maxChars code points: "字段 <key> 不能超过 <maxChars> 个字符".
Expected<std::string> textField(const nlohmann::json& object, const char* key, bool required,
                                std::size_t maxChars);

// Bounds of the fields clients send.
inline constexpr std::size_t kMaxDeviceId = 64;
inline constexpr std::size_t kMaxShortField = 64;  // product code, version, platform, arch, …

}  // namespace mqdz::service
