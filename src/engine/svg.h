#pragma once

#include <string>
#include <string_view>

#include "bytes.h"
#include "expected.h"
#include "pixels.h"

namespace mqdz {

// UTF-8 text of an SVG file: a leading byte-order mark dropped, invalid sequences as U+FFFD.
std::string decodeUtf8Lossy(ByteView bytes);

// Comments removed, whitespace between tags removed, whitespace runs folded, ends trimmed.
// Looks at no markup structure. Pure function.
std::string minifySvg(std::string_view text);

// The document's natural size through librsvg: absolute width and height, else the viewBox size.
// Fails with "SVG 图片解码失败" or "SVG 图片缺少有效尺寸". Loads nothing from outside the bytes.
Expected<Size> renderSvg(ByteView bytes);

}  // namespace mqdz
