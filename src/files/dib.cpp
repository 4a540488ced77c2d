#include "files/dib.h"

#include <cstdint>

namespace mqdz::files {
namespace {

void putLittleEndian(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Colour times alpha over the 16-bit range, as image libraries premultiply; its high byte.
std::uint8_t premultipliedHighByte(std::uint32_t colour, std::uint32_t alpha) {
  return static_cast<std::uint8_t>(colour * alpha / 0xffff >> 8);
}

}  // namespace

Bytes imageToDIB(const Rgba64Image& image) {
  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;
  const std::size_t pixelBytes = std::size_t{w} * h * 4;
  Bytes out;
  out.reserve(40 + pixelBytes);
  putLittleEndian(out, 40, 4);
  putLittleEndian(out, w, 4);
  // Two's complement of the height: negative means the rows run top-down.
  putLittleEndian(out, 0u - h, 4);
  putLittleEndian(out, 1, 2);
  putLittleEndian(out, 32, 2);
  putLittleEndian(out, 0, 4);
  putLittleEndian(out, static_cast<std::uint32_t>(pixelBytes), 4);
  for (int field = 0; field < 4; ++field) putLittleEndian(out, 0, 4);
  const std::uint16_t* p = image.samples.data();
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i, p += 4) {
    const std::uint32_t alpha = p[3];
    out.push_back(premultipliedHighByte(p[2], alpha));
    out.push_back(premultipliedHighByte(p[1], alpha));
    out.push_back(premultipliedHighByte(p[0], alpha));
    out.push_back(static_cast<std::uint8_t>(alpha >> 8));
  }
  return out;
}

}  // namespace mqdz::files
