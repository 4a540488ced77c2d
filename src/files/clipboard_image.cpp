#include "files/clipboard_image.h"

#include "files/base64.h"
#include "files/png_decode.h"

namespace mqdz::files {

Expected<Rgba64Image> decodeClipboardPng(std::string_view base64) {
  Expected<Bytes> bytes = decodeBase64(base64);
  if (!bytes) return fail("图片数据解码失败: " + bytes.error());
  if (bytes->empty()) return fail("图片数据为空");
  Expected<Rgba64Image> image = decodePng(*bytes);
  if (!image) return fail("PNG 解码失败: " + image.error());
  return image;
}

Bytes rgba8Of(const Rgba64Image& image) {
  Bytes out;
  out.reserve(image.samples.size());
  for (const std::uint16_t sample : image.samples)
    out.push_back(static_cast<std::uint8_t>(sample >> 8));
  return out;
}

}  // namespace mqdz::files
