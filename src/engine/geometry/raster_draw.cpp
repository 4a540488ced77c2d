#include "engine/geometry/raster_draw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "base/translate.h"

// One copy of the resizer, private to this file; found as a system header so that its own
// warnings stay quiet.
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

namespace mqdz {
namespace {

std::string sizeText(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + "×" + std::to_string(height);
}

bool isWellFormed(const Pixels& p) {
  if (p.width <= 0 || p.height <= 0 || p.width > INT_MAX / 4) return false;
  const auto pixels = static_cast<std::uint64_t>(p.width) * static_cast<std::uint64_t>(p.height);
  return pixels <= kMaxPixels && p.rgba.size() == pixels * 4;
}

// stb_image_resize keeps the sizes of its scratch buffers in int. This mirrors its arithmetic
// for the two-wide cubic filters it uses (with slack for its float scale) so that extreme aspect
// changes, such as 67 million pixels wide down to 1, are refused instead of overflowing.
std::uint64_t resizerScratchBytes(int inW, int inH, int outW, int outH) {
  constexpr std::uint64_t kPixelBytes = 4 * sizeof(float);
  const auto filterWidth = [](int in, int out) -> std::uint64_t {
    const double scale = static_cast<double>(out) / in;
    return scale > 1 ? 4 : static_cast<std::uint64_t>(std::ceil(4 / scale)) + 2;
  };
  const auto contributors = [&](int in, int out) -> std::uint64_t {
    const double scale = static_cast<double>(out) / in;
    return scale > 1 ? static_cast<std::uint64_t>(out)
                     : static_cast<std::uint64_t>(in) + filterWidth(in, out);
  };
  const std::uint64_t hWidth = filterWidth(inW, outW);
  const std::uint64_t vWidth = filterWidth(inH, outH);
  const std::uint64_t contributorBytes =
      (contributors(inW, outW) + contributors(inH, outH)) * (8 + 4 * sizeof(float));
  const std::uint64_t decode = (static_cast<std::uint64_t>(inW) + hWidth) * kPixelBytes;
  const std::uint64_t rows = static_cast<std::uint64_t>(outW) * kPixelBytes * (vWidth + 3);
  return contributorBytes + decode + rows;
}

}  // namespace

Pixels cropPixels(const Pixels& source, const Box& box) {
  const int left = std::clamp(box.x, 0, source.width);
  const int top = std::clamp(box.y, 0, source.height);
  const int right = static_cast<int>(
      std::clamp<long long>(static_cast<long long>(box.x) + box.width, left, source.width));
  const int bottom = static_cast<int>(
      std::clamp<long long>(static_cast<long long>(box.y) + box.height, top, source.height));
  Pixels out;
  out.width = right - left;
  out.height = bottom - top;
  if (out.width == 0 || out.height == 0) return Pixels{};
  const std::size_t rowBytes = static_cast<std::size_t>(out.width) * 4;
  const std::size_t sourceStride = static_cast<std::size_t>(source.width) * 4;
  out.rgba.resize(rowBytes * static_cast<std::size_t>(out.height));
  for (int row = 0; row < out.height; ++row) {
    const std::size_t from =
        static_cast<std::size_t>(top + row) * sourceStride + static_cast<std::size_t>(left) * 4;
    std::memcpy(out.rgba.data() + static_cast<std::size_t>(row) * rowBytes,
                source.rgba.data() + from, rowBytes);
  }
  return out;
}

Expected<Pixels> resizePixels(const Pixels& source, int width, int height) {
  if (width <= 0 || height <= 0) {
    return fail(
        fillIn(_("无效的目标尺寸 (%1×%2)"), {std::to_string(width), std::to_string(height)}));
  }
  const auto target = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (target > kMaxPixels) {
    return fail(
        fillIn(_("目标尺寸过大 (%1)，超过 %2 像素的上限"),
               {sizeText(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)),
                std::to_string(kMaxPixels)}));
  }
  if (!isWellFormed(source)) return fail(_("无法缩放：源图像数据无效"));
  if (resizerScratchBytes(source.width, source.height, width, height) > INT_MAX / 2) {
    return fail(_("缩放比例过于悬殊，无法缩放 (") +
                sizeText(static_cast<std::uint64_t>(source.width),
                         static_cast<std::uint64_t>(source.height)) +
                " → " +
                sizeText(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)) +
                ")");
  }
  Pixels out;
  out.width = width;
  out.height = height;
  try {
    out.rgba.resize(target * 4);
  } catch (const std::bad_alloc&) {
    return fail(_("内存不足，无法缩放图像"));
  }
  // Alpha channel 3 without the premultiplied flag: stb weights colour by alpha while
  // filtering and divides it out again, so the output stays straight (not premultiplied).
  // Linear space: the stored sRGB values are filtered as they are, as browsers scale images.
  const int ok = stbir_resize_uint8_generic(source.rgba.data(), source.width, source.height,
                                            source.width * 4, out.rgba.data(), width, height,
                                            width * 4, 4, 3, 0, STBIR_EDGE_CLAMP,
                                            STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr);
  if (!ok) return fail(_("内存不足，无法缩放图像"));
  return out;
}

}  // namespace mqdz
