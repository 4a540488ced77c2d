#pragma once

#include <string>
#include <string_view>

#include "base/expected.h"
#include "engine/geometry/geometry.h"
#include "engine/image/pixels.h"

namespace mqdz {

// Crops or resizes an SVG by editing its root start tag (the first "<svg" tag in the text): width
// and height become newSize; when the region is not the whole source at its size, the viewBox
// moves onto the region at the picture's scale. Everything else in the text is kept. Fails with
// "无效的 SVG 文件" when there is no svg start tag, with "SVG 图片缺少有效尺寸" when the viewBox
// needs the scale of a source without a positive size or its numbers overflow.
// Pure function; any thread.
Expected<std::string> rewriteSvgGeometry(std::string_view text, Size source, Size newSize,
                                         Box region);

// The start tag with one attribute set: the first `name="..."` or `name='...'` (name in any
// case) is replaced in place, double-quoted; else the attribute is inserted right after "<svg",
// which is written in lower case. `value` is written as given. Pure function; any thread.
std::string setSvgAttribute(std::string_view tag, std::string_view name, std::string_view value);

}  // namespace mqdz
