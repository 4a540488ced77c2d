#pragma once

#include <cstdint>
#include <string_view>

#include "base/bytes.h"
#include "base/expected.h"

namespace mqdz::files {

// Pixels as 8-bit RGBA, not premultiplied, rows top to bottom: what toolkits take as a bitmap
// with alpha.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Bytes rgba;  // width * height * 4 bytes
};

// The image of a clipboard request: `base64` is the standard base64 text of a PNG file, decoded
// by GdkPixbuf's PNG loader (16-bit samples keep their high byte, no gamma is applied).
// Fails with "图片数据解码失败: " and the reason (not base64), "图片数据为空" (no bytes) or
// "PNG 解码失败: " and the loader's text (not a decodable PNG). Any thread.
Expected<RgbaImage> decodeClipboardPng(std::string_view base64);

}  // namespace mqdz::files
