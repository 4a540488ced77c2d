#pragma once

#include <string_view>

#include "base/bytes.h"
#include "base/expected.h"
#include "files/rgba64_image.h"

namespace mqdz::files {

// The image of a clipboard request: `base64` is the standard base64 text of a PNG file.
// Fails with "图片数据解码失败: %w" (not base64), "图片数据为空" (no bytes) or
// "PNG 解码失败: %w" (not a decodable PNG; libpng's text). Any thread.
Expected<Rgba64Image> decodeClipboardPng(std::string_view base64);

// The pixels as 8-bit RGBA, not premultiplied (the high byte of each sample), rows top to
// bottom: what toolkits take as a bitmap with alpha. Pure; any thread.
Bytes rgba8Of(const Rgba64Image& image);

}  // namespace mqdz::files
