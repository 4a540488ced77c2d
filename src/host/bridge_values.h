#pragma once

// How host values cross the bridge as JSON: text, booleans, integers, lists, records and byte
// arrays (base64 text). Decoding names the place of a bad value for the caller's failure text;
// null and missing record keys decode as the empty value. Pure templates, any thread.

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/expected.h"
#include "base/translate.h"
#include "files/base64.h"

namespace mqdz {

using Json = nlohmann::json;

// A record names its keys with a static `fields()` returning a tuple of these.
template <class R, class T>
struct Field {
  const char* key;
  T R::*member;
};

template <class R, class T>
constexpr Field<R, T> field(const char* key, T R::*member) {
  return {key, member};
}

template <class T>
concept BridgeRecord = requires {
  T::fields();
};

template <class T>
struct BridgeValue;

template <class T>
Expected<T> decodeValue(const Json& json, const std::string& where) {
  if (json.is_null()) return T{};
  return BridgeValue<T>::decode(json, where);
}

template <class T>
Json encodeValue(const T& value) {
  return BridgeValue<T>::encode(value);
}

inline Failure wrongType(const std::string& where, std::string_view expected) {
  // Chinese and Latin words are set apart by a space.
  bool latin = !expected.empty() && static_cast<unsigned char>(expected.front()) < 0x80;
  return fail(where + (latin ? _("应为 ") : _("应为")) + std::string(expected));
}

template <>
struct BridgeValue<std::string> {
  static Expected<std::string> decode(const Json& json, const std::string& where) {
    if (!json.is_string()) return wrongType(where, _("文本"));
    return json.get<std::string>();
  }
  static Json encode(const std::string& value) { return value; }
};

template <>
struct BridgeValue<bool> {
  static Expected<bool> decode(const Json& json, const std::string& where) {
    if (!json.is_boolean()) return wrongType(where, _("布尔值"));
    return json.get<bool>();
  }
  static Json encode(bool value) { return value; }
};

template <>
struct BridgeValue<std::int64_t> {
  static Expected<std::int64_t> decode(const Json& json, const std::string& where) {
    // JavaScript has only doubles: 3.0 arrives as 3, but 3.5 is no integer. A number outside
    // int64 is refused before any conversion, which would be undefined behaviour.
    if (json.is_number_unsigned()) {
      const auto u = json.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(u);
    } else if (json.is_number_integer()) {
      return json.get<std::int64_t>();
    } else if (json.is_number_float()) {
      const double d = json.get<double>();
      constexpr double limit = 9223372036854775808.0;  // 2^63, exact as a double
      if (d >= -limit && d < limit && std::trunc(d) == d) return static_cast<std::int64_t>(d);
    }
    return wrongType(where, _("整数"));
  }
  static Json encode(std::int64_t value) { return value; }
};

template <>
struct BridgeValue<int> {
  static Expected<int> decode(const Json& json, const std::string& where) {
    auto wide = BridgeValue<std::int64_t>::decode(json, where);
    if (!wide) return wide.failure();
    if (*wide < INT32_MIN || *wide > INT32_MAX) return wrongType(where, _("整数"));
    return static_cast<int>(*wide);
  }
  static Json encode(int value) { return value; }
};

template <>
struct BridgeValue<double> {
  static Expected<double> decode(const Json& json, const std::string& where) {
    if (!json.is_number()) return wrongType(where, _("数字"));
    return json.get<double>();
  }
  static Json encode(double value) { return value; }
};

// Passed through untouched, for records the host only forwards.
template <>
struct BridgeValue<Json> {
  static Expected<Json> decode(const Json& json, const std::string&) { return json; }
  static Json encode(const Json& value) { return value; }
};

template <>
struct BridgeValue<Bytes> {
  static Expected<Bytes> decode(const Json& json, const std::string& where) {
    if (!json.is_string()) return wrongType(where, _("base64 文本"));
    auto bytes = decodeBase64(json.get_ref<const std::string&>());
    if (!bytes) return fail(where + bytes.error());
    return bytes;
  }
  static Json encode(const Bytes& value) { return encodeBase64(value); }
};

template <>
struct BridgeValue<Unit> {
  static Json encode(const Unit&) { return nullptr; }
};

template <class T>
struct BridgeValue<std::vector<T>> {
  static Expected<std::vector<T>> decode(const Json& json, const std::string& where) {
    if (!json.is_array()) return wrongType(where, _("列表"));
    std::vector<T> out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
      auto item =
          decodeValue<T>(json[i], fillIn(_("%1的第 %2 项"), {where, std::to_string(i + 1)}));
      if (!item) return item.failure();
      out.push_back(std::move(*item));
    }
    return out;
  }
  static Json encode(const std::vector<T>& value) {
    Json out = Json::array();
    for (const auto& item : value) out.push_back(encodeValue(item));
    return out;
  }
};

template <BridgeRecord R>
struct BridgeValue<R> {
  static Expected<R> decode(const Json& json, const std::string& where) {
    if (!json.is_object()) return wrongType(where, _("对象"));
    R record{};
    std::string failure;
    std::apply(
        [&](const auto&... fields) {
          // Stops at the first bad field: the rest are not looked at.
          (decodeField(json, where, record, fields, failure) && ...);
        },
        R::fields());
    if (!failure.empty()) return fail(failure);
    return record;
  }

  static Json encode(const R& record) {
    Json out = Json::object();
    std::apply(
        [&](const auto&... fields) {
          ((out[fields.key] = encodeValue(record.*(fields.member))), ...);
        },
        R::fields());
    return out;
  }

 private:
  template <class T>
  static bool decodeField(const Json& json, const std::string& where, R& record,
                          const Field<R, T>& f, std::string& failure) {
    auto it = json.find(f.key);
    if (it == json.end()) return true;
    auto value = decodeValue<T>(*it, fillIn(_("%1的 %2 "), {where, f.key}));
    if (!value) {
      failure = value.error();
      return false;
    }
    record.*(f.member) = std::move(*value);
    return true;
  }
};

}  // namespace mqdz
