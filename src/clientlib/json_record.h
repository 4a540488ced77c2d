#pragma once

// Decoding a JSON object straight into a plain record, the way the service's replies are
// read: keys matched to the record's keys ignoring ASCII letter case (an exact match wins),
// unknown keys ignored, null leaves a field as it is, any other wrong type is a failure.
// Pure functions, any thread; the record is owned by the caller.

#include <exception>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/expected.h"

namespace mqdz::client {

struct FieldRef {
  std::string_view key;
  std::variant<std::string*, bool*> target;
};

using RecordRef = std::vector<FieldRef>;

// nlohmann's exception message without its "[json.exception.<kind>] " prefix.
std::string jsonExceptionText(const std::exception& e);

// Parses text as one JSON value and assigns the fields it names. A top-level null changes
// nothing; anything else but an object is a failure. Fails with a short description.
Status decodeRecord(std::string_view text, const RecordRef& record);

}  // namespace mqdz::client
