/*
 * Writes RGBA pixels as a PNG in memory through libpng's simplified API, in two passes over the
 * same image description: the first only measures the output, the second fills a buffer of that
 * size.
 */
#include "engine/encode/png_encode.h"

#include <png.h>

#include "base/translate.h"

namespace mqdz {

Expected<Bytes> encodeRgbaPng(const Pixels& pixels) {
  // Casting the width first keeps the product in size_t: 30000×30000×4 is 3,600,000,000, more than
  // a 32-bit int holds.
  if (pixels.width < 1 || pixels.height < 1 ||
      pixels.rgba.size() < static_cast<std::size_t>(pixels.width) * pixels.height * 4) {
    return fail(_("PNG 编码失败: 图片尺寸无效"));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(pixels.width);
  image.height = static_cast<png_uint_32>(pixels.height);
  image.format = PNG_FORMAT_RGBA;

  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(image, size, 0, pixels.rgba.data(), 0, nullptr)) {
    const std::string message = image.message;
    png_image_free(&image);
    return fail(_("PNG 编码失败: ") + message);
  }
  Bytes out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.rgba.data(), 0, nullptr)) {
    const std::string message = image.message;
    png_image_free(&image);
    return fail(_("PNG 编码失败: ") + message);
  }
  // On input size was the buffer's capacity; the write replaced it with the bytes produced.
  out.resize(size);
  return out;
}

}  // namespace mqdz
