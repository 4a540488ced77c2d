#pragma once

#include <optional>

#include "base/bytes.h"

namespace mqdz {

// libimagequant (speed 3, quality 0 to `maxQuality` (0..100), 256 colours, dither 1.0) and the
// indexed PNG writer.
// Returns the palette PNG only when it is strictly smaller than `png`; nothing on any failure.
std::optional<Bytes> quantizePng(ByteView png, int maxQuality);

}  // namespace mqdz
