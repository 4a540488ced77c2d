#pragma once

#include <nlohmann/json.hpp>

namespace mqdz {

// Field `name` of `object`; null when `object` is no object or lacks the field.
inline const nlohmann::json& jsonField(const nlohmann::json& object, const char* name) {
  static const nlohmann::json kNull;
  if (!object.is_object()) return kNull;
  const auto it = object.find(name);
  return it == object.end() ? kNull : *it;
}

}  // namespace mqdz
