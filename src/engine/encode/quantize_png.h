#pragma once

#include <optional>

#include "base/bytes.h"
#include "engine/image/pixels.h"

namespace mqdz {

// libimagequant (speed 3, quality 0 to `maxQuality` (0..100), 256 colours, dither 1.0) and the
// indexed PNG writer over `pixels`.
// Returns the palette PNG only when it is strictly smaller than `limit` bytes; nothing on any
// failure. Pure function; any thread.
std::optional<Bytes> quantizePng(const Pixels& pixels, int maxQuality, std::size_t limit);

}  // namespace mqdz
