#pragma once

#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/expected.h"
#include "engine/image/pixels.h"

namespace mqdz {

// Comments removed, whitespace between tags removed, whitespace runs folded, ends trimmed.
// Looks at no markup structure. Pure function.
std::string minifySvg(std::string_view text);

// The document's natural size through librsvg: absolute width and height, else the viewBox size.
// Fails with "SVG 图片解码失败" or "SVG 图片缺少有效尺寸". Loads nothing from outside the bytes.
Expected<Size> svgNaturalSize(ByteView bytes);

}  // namespace mqdz
