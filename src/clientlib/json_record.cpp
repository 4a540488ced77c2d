/*
 * Parses a JSON text and writes its members through the pointers held in a record. findField
 * resolves each key to a field, and the pointer type stored there decides which JSON type is
 * accepted. Fields are assigned as the walk proceeds, so a failure on a later key leaves the
 * earlier assignments in place.
 */
#include "clientlib/json_record.h"

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "base/translate.h"

namespace mqdz::client {

namespace {

using Json = nlohmann::ordered_json;

const FieldRef* findField(const RecordRef& record, const std::string& key) {
  for (const auto& field : record) {
    if (field.key == key) return &field;
  }
  // Reached only after the exact pass has covered the whole record, so a loose match on an early
  // field cannot hide an exact one further on.
  std::string lowered = asciiLower(key);
  for (const auto& field : record) {
    if (asciiLower(field.key) == lowered) return &field;
  }
  return nullptr;
}

}  // namespace

std::string jsonExceptionText(const std::exception& e) {
  // The prefix names a library class, which tells the user nothing.
  std::string_view text = e.what();
  auto end = text.find("] ");
  if (!text.empty() && text.front() == '[' && end != std::string_view::npos) {
    text.remove_prefix(end + 2);
  }
  return std::string(text);
}

Status decodeRecord(std::string_view text, const RecordRef& record) {
  Json json;
  try {
    json = Json::parse(text);
  } catch (const std::exception& e) {
    return fail(jsonExceptionText(e));
  }
  // Must come before the object check, which would turn null into a failure.
  if (json.is_null()) return okStatus();
  if (!json.is_object()) return fail(std::string(_("需要 JSON 对象，收到 ")) + json.type_name());
  // Assigning in document order lets a later key for the same field win.
  for (const auto& [key, value] : json.items()) {
    const FieldRef* field = findField(record, key);
    if (field == nullptr || value.is_null()) continue;
    if (auto* target = std::get_if<std::string*>(&field->target)) {
      if (!value.is_string()) return fail(fillIn(_("键 \"%1\" 的值不是文本"), {key}));
      **target = value.get<std::string>();
    } else {
      bool* flag = std::get<bool*>(field->target);
      if (!value.is_boolean()) return fail(fillIn(_("键 \"%1\" 的值不是布尔值"), {key}));
      *flag = value.get<bool>();
    }
  }
  return okStatus();
}

}  // namespace mqdz::client
