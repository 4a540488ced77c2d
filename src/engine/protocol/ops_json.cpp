/*
 * Converts the operation settings between JSON and ProcessOps, following JavaScript's number rules
 * on the way in. opsFromJson does not fail on odd values: each field goes through a helper that
 * turns it into a number, NaN or an absent optional, and a section that is not an object stays
 * absent. Crop coordinates and resize sides use the Number-style helpers, compress settings the
 * parseInt-style ones. opsToJson writes values in forms these helpers read back: infinities as
 * text, NaN as a missing field, absent optionals as null.
 */
#include "engine/protocol/ops_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "engine/protocol/json_field.h"

namespace mqdz {
namespace {

using nlohmann::json;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Strict on purpose of the type: the number 1 and the text "true" both count as false.
bool isTrue(const json& value) {
  return value.is_boolean() && value.get<bool>();
}

bool isJsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Number(text): surrounding white space trimmed, blank text 0, decimal or exponent notation or
// "Infinity", anything else NaN.
double numberFromText(std::string_view text) {
  while (!text.empty() && isJsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isJsSpace(text.back())) text.remove_suffix(1);
  if (text.empty()) return 0;
  double sign = 1;
  std::string_view body = text;
  if (body.front() == '+' || body.front() == '-') {
    // The sign is taken off by hand because from_chars does not accept a leading plus.
    sign = body.front() == '-' ? -1 : 1;
    body.remove_prefix(1);
  }
  if (body == "Infinity") return sign * kInfinity;
  // from_chars alone would also take "inf", "nan" and hexadecimal digits.
  for (char c : body) {
    const bool allowed =
        (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    if (!allowed) return kNotANumber;
  }
  // A lone sign leaves nothing to parse, and a second sign, as in "+-5", must be refused here
  // because from_chars would accept the minus.
  if (body.empty() || body.front() == '+' || body.front() == '-') return kNotANumber;
  double value = 0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (error == std::errc::result_out_of_range) return sign * kInfinity;
  // The whole text has to be used up: in "1.2.3" parsing stops at the second dot, so the result is
  // NaN rather than 1.2.
  if (error != std::errc() || end != body.data() + body.size()) return kNotANumber;
  return sign * value;
}

// Number(value): null 0, true 1, false 0, objects and arrays NaN.
double toNumber(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return 0;
    case json::value_t::boolean:
      return value.get<bool>() ? 1 : 0;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return value.get<double>();
    case json::value_t::string:
      return numberFromText(value.get_ref<const std::string&>());
    default:
      return kNotANumber;
  }
}

// A missing field is JavaScript's undefined: NaN.
double numberField(const json& object, const char* name) {
  // Looks the field up itself instead of using jsonField, which gives null for a missing field;
  // that would read as 0 here instead of NaN.
  if (!object.is_object()) return kNotANumber;
  const auto it = object.find(name);
  return it == object.end() ? kNotANumber : toNumber(*it);
}

// parseInt: leading white space, a sign, then decimal digits; anything after them is ignored.
// Numbers are read through their integer part. nullopt when there are no digits.
std::optional<long long> parseDecimalInteger(const json& value) {
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    // The clamp keeps the cast within the range of long long, outside of which it is undefined.
    return static_cast<long long>(std::clamp(std::trunc(d), -1e15, 1e15));
  }
  if (!value.is_string()) return std::nullopt;
  const std::string& s = value.get_ref<const std::string&>();
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return std::nullopt;
  long long n = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    // Stops growing at the cap, so digits without end cannot overflow: ten times the cap plus 9
    // still fits.
    n = std::min(n * 10 + (s[i] - '0'), 1'000'000'000'000'000LL);
  }
  return negative ? -n : n;
}

// Every rule limits these to 65535 at most, so an int far beyond that keeps every outcome.
std::optional<int> integerOf(const json& value) {
  // Null or missing means not set, while text without digits, such as "abc", becomes a set value
  // of 0. The two stay distinct for the rules applied later.
  if (value.is_null()) return std::nullopt;
  const long long n = parseDecimalInteger(value).value_or(0);
  return static_cast<int>(std::clamp<long long>(n, -1'000'000'000, 1'000'000'000));
}

// One side of a resize, or nullopt when it gives no usable length. Null and a missing field count
// as 0 and so drop out; "800" gives 800.
std::optional<double> sideOf(const json& value) {
  const double v = toNumber(value);
  // Written as a negated comparison so that NaN, for which every comparison is false, is dropped
  // too.
  if (!(v > 0)) return std::nullopt;
  return v;
}

// JSON has no infinities: they travel as the text Number reads back.
json numberJson(double value) {
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  return value;
}

// NaN travels as a missing field, which reads back as NaN.
void putNumber(json& object, const char* name, double value) {
  if (!std::isnan(value)) object[name] = numberJson(value);
}

json optionalJson(const std::optional<double>& value) {
  return value ? numberJson(*value) : json();
}

// Null rather than 0 for an absent value, because integerOf keeps a 0 as a set value.
json optionalJson(const std::optional<int>& value) {
  return value ? json(*value) : json();
}

}  // namespace

ProcessOps opsFromJson(const json& ops) {
  ProcessOps out;
  // Holding a reference is fine: jsonField returns either an element of `ops` or its static null,
  // and both outlive this block.
  if (const json& crop = jsonField(ops, "crop"); crop.is_object()) {
    CropOps read{isTrue(jsonField(crop, "enabled")), std::nullopt};
    // Only null or a missing field leaves the region unset. Something else that is no object, such
    // as a text, gives a region with four NaN values.
    if (const json& region = jsonField(crop, "region"); !region.is_null()) {
      read.region = CropRegion{numberField(region, "x"), numberField(region, "y"),
                               numberField(region, "width"), numberField(region, "height")};
    }
    out.crop = read;
  }
  if (const json& resize = jsonField(ops, "resize"); resize.is_object()) {
    out.resize = ResizeOps{sideOf(jsonField(resize, "width")), sideOf(jsonField(resize, "height"))};
  }
  if (const json& compress = jsonField(ops, "compress"); compress.is_object()) {
    // The values are positional, so their order has to match the fields of CompressOps.
    out.compress = CompressOps{
        isTrue(jsonField(compress, "enabled")),      integerOf(jsonField(compress, "jpgQuality")),
        integerOf(jsonField(compress, "gifColors")), integerOf(jsonField(compress, "pngQuality")),
        integerOf(jsonField(compress, "maxEdge")),   isTrue(jsonField(compress, "keepMetadata"))};
  }
  return out;
}

json opsToJson(const ProcessOps& ops) {
  json out = json::object();
  if (ops.crop) {
    // Stays null when there is no region, which opsFromJson reads back as an unset one.
    json region;
    if (ops.crop->region) {
      region = json::object();
      putNumber(region, "x", ops.crop->region->x);
      putNumber(region, "y", ops.crop->region->y);
      putNumber(region, "width", ops.crop->region->width);
      putNumber(region, "height", ops.crop->region->height);
    }
    out["crop"] = {{"enabled", ops.crop->enabled}, {"region", region}};
  }
  if (ops.resize) {
    // An absent side is written as null, which sideOf reads as 0 and so turns back into an absent
    // side.
    out["resize"] = {{"width", optionalJson(ops.resize->width)},
                     {"height", optionalJson(ops.resize->height)}};
  }
  if (ops.compress) {
    out["compress"] = {{"enabled", ops.compress->enabled},
                       {"jpgQuality", optionalJson(ops.compress->jpgQuality)},
                       {"gifColors", optionalJson(ops.compress->gifColors)},
                       {"pngQuality", optionalJson(ops.compress->pngQuality)},
                       {"maxEdge", optionalJson(ops.compress->maxEdge)},
                       {"keepMetadata", ops.compress->keepMetadata}};
  }
  return out;
}

}  // namespace mqdz
