/*
 * Reads quality and colour settings from loosely typed JSON into bounded ints. parseDecimalInteger
 * gives the integer or nullopt, and each reader then applies its own fallback and clamps to its
 * own range, so no input makes a reader fail.
 */
#include "engine/pipeline/quality.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace mqdz {
namespace {

// parseInt as the views do it: leading whitespace, a sign, then decimal digits; anything after
// the digits is ignored. Numbers are read through their integer part.
std::optional<long long> parseDecimalInteger(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    // Clamping before the cast matters, as converting a double outside the range of long long is
    // undefined.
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
    // The cap stops long digit strings from overflowing: ten times it plus 9 still fits in 64
    // bits.
    n = std::min(n * 10 + (s[i] - '0'), 1'000'000'000'000'000LL);
  }
  return negative ? -n : n;
}

int clampInt(long long v, int lo, int hi) {
  return static_cast<int>(std::clamp<long long>(v, lo, hi));
}

}  // namespace

int readCompressQuality(const nlohmann::json& value) {
  const auto n = parseDecimalInteger(value);
  // Zero counts as unset, but negatives do not: "0" gives 70, "-5" gives 1 and "85.9" gives 85.
  return (!n || *n == 0) ? 70 : clampInt(*n, 1, 100);
}

int readSurfaceQuality(const nlohmann::json& value) {
  return clampInt(parseDecimalInteger(value).value_or(1), 1, 100);
}

int readGifColors(const nlohmann::json& value) {
  const auto n = parseDecimalInteger(value);
  return (!n || *n == 0) ? 256 : clampInt(*n, 2, 256);
}

}  // namespace mqdz
