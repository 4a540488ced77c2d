#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace mqdz {

// The views send sizes and regions as numbers, numeric text or null; these readers give them the
// meaning the views' own script gives them. Pure functions; any thread.

// Like JavaScript's Number(value): a number as it is; text with surrounding white space trimmed,
// blank text 0, decimal or exponent notation or "Infinity", anything else NaN; null 0;
// true 1, false 0; objects and arrays NaN.
double toNumber(const nlohmann::json& value);

// Field `name` of `object` read by toNumber; NaN when `object` is no object or lacks the field
// (JavaScript's undefined).
double numberField(const nlohmann::json& object, const char* name);

// Like JavaScript's String(value) for the value of `name` in `object`: text as it is, a missing
// field "undefined", null "null", numbers and booleans as written.
std::string textField(const nlohmann::json& object, const char* name);

}  // namespace mqdz
