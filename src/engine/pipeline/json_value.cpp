/*
 * Reads loosely typed JSON as JavaScript would, with NaN standing for whatever is no number.
 * numberField finds the field and passes it to toNumber, which sends strings on to the text
 * parser; textField goes its own way and yields text.
 */
#include "engine/pipeline/json_value.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace mqdz {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool isJsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

double parseNumericText(std::string_view text) {
  while (!text.empty() && isJsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isJsSpace(text.back())) text.remove_suffix(1);
  // Blank text ends here, so the front() below never meets an empty view.
  if (text.empty()) return 0;
  double sign = 1;
  std::string_view body = text;
  if (body.front() == '+' || body.front() == '-') {
    sign = body.front() == '-' ? -1 : 1;
    body.remove_prefix(1);
  }
  // Compared before the character check, which would refuse its letters; the match is
  // case-sensitive.
  if (body == "Infinity") return sign * std::numeric_limits<double>::infinity();
  // from_chars alone would also take "inf", "nan" and hexadecimal digits.
  for (char c : body) {
    const bool allowed =
        (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    if (!allowed) return kNaN;
  }
  // The sign is already gone, so this refuses a lone "-" and a second sign as in "+-5"; from_chars
  // itself would accept a minus.
  if (body.empty() || body.front() == '+' || body.front() == '-') return kNaN;
  double value = 0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (error == std::errc::result_out_of_range) {
    return sign * std::numeric_limits<double>::infinity();
  }
  // The number must use up the whole text: "1.2.3" stops after 1.2 and gives NaN.
  if (error != std::errc() || end != body.data() + body.size()) return kNaN;
  return sign * value;
}

}  // namespace

double toNumber(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return 0;
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? 1 : 0;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      // Integers beyond 2^53 may be rounded, as in JavaScript.
      return value.get<double>();
    case nlohmann::json::value_t::string:
      return parseNumericText(value.get_ref<const std::string&>());
    default:
      return kNaN;
  }
}

double numberField(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return kNaN;
  const auto it = object.find(name);
  // A field holding null is found and gives 0; only an absent one gives NaN here.
  return it == object.end() ? kNaN : toNumber(*it);
}

std::string textField(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return "undefined";
  const auto it = object.find(name);
  if (it == object.end()) return "undefined";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

}  // namespace mqdz
