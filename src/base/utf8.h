#pragma once

#include <string>

#include "base/bytes.h"

namespace mqdz {

// UTF-8 text of an SVG file: a leading byte-order mark dropped, invalid sequences as U+FFFD.
std::string decodeUtf8Lossy(ByteView bytes);

}  // namespace mqdz
