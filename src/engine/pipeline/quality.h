#pragma once

#include <nlohmann/json.hpp>

namespace mqdz {

// Quality and colour values arrive from the views as numbers or numeric text (or not at all).
// Each reader parses a decimal integer the way the views' parseInt does, then applies its rule.

// Compress step: missing, null, 0 or unparsable -> 70; clamp to 1..100.
int readCompressQuality(const nlohmann::json& value);
// Crop and resize re-encodes: unparsable -> 1; clamp to 1..100.
int readSurfaceQuality(const nlohmann::json& value);
// GIF colour count: missing, null, 0 or unparsable -> 256; clamp to 2..256.
int readGifColors(const nlohmann::json& value);

}  // namespace mqdz
