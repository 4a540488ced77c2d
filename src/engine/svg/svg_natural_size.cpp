/*
 * Finds the pixel size of an SVG held in memory: librsvg parses the bytes, its intrinsic size is
 * tried first, the viewBox second, and a side that rounds to 0 makes the call fail.
 */
#include <librsvg/rsvg.h>

#include <cmath>

#include "base/translate.h"
#include "engine/svg/svg.h"

namespace mqdz {
namespace {

constexpr const char* kDecodeFailed = N_("SVG 图片解码失败");
constexpr const char* kNoSize = N_("SVG 图片缺少有效尺寸");

// The upper bound keeps the result within int; 99.5 gives 100 and 0.4 gives 0.
int toPixels(double v) {
  return std::isfinite(v) && v > 0 && v < 1e9 ? static_cast<int>(std::lround(v)) : 0;
}

}  // namespace

Expected<Size> svgNaturalSize(ByteView bytes) {
  GError* error = nullptr;
  // No base file: librsvg then refuses every external reference, so the bytes are all it reads.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
  RsvgHandle* handle =
      rsvg_handle_new_from_stream_sync(stream, nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &error);
  g_object_unref(stream);
  if (!handle) {
    if (error) g_error_free(error);
    return fail(_(kDecodeFailed));
  }
  // Set before the size query, which needs it to turn physical units into pixels: 1in gives 96.
  rsvg_handle_set_dpi(handle, 96.0);

  double w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
    gboolean hasW = FALSE, hasH = FALSE, hasViewBox = FALSE;
    RsvgLength lw{}, lh{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle, &hasW, &lw, &hasH, &lh, &hasViewBox, &viewBox);
    // Without a viewBox both stay 0 and the size check below fails.
    w = h = 0;
    if (hasViewBox) {
      w = viewBox.width;
      h = viewBox.height;
    }
  }
  g_object_unref(handle);
  const Size size{toPixels(w), toPixels(h)};
  if (size.width == 0 || size.height == 0) return fail(_(kNoSize));
  return size;
}

}  // namespace mqdz
