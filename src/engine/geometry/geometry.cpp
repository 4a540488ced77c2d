#include "engine/geometry/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/translate.h"

namespace mqdz {
namespace {

constexpr char kInvalidValue[] = N_("请输入有效的缩放数值");
constexpr char kInvalidHeight[] = N_("请输入有效的目标高度");
constexpr char kInvalidRegion[] = N_("无效的裁剪区域");

bool isPositiveFinite(double v) {
  return std::isfinite(v) && v > 0;
}

// A side rounded up; anything that is not a whole number from 1 to INT_MAX (an absurd value,
// a zero or empty source) fails rather than overflowing the int.
Expected<int> sideUp(double v, const char* message) {
  const double side = std::ceil(v);
  if (!(side >= 1 && side <= static_cast<double>(std::numeric_limits<int>::max()))) {
    return fail(message);
  }
  return static_cast<int>(side);
}

Expected<Box> box(Expected<int> width, Expected<int> height) {
  if (!width) return width.failure();
  if (!height) return height.failure();
  return Box{0, 0, *width, *height};
}

// Nearest whole number, halves towards +infinity. Unlike floor(v + 0.5) this does not round
// 0.49999999999999994 up, because v - floor(v) is exact.
double roundHalfUp(double v) {
  const double down = std::floor(v);
  return v - down >= 0.5 ? down + 1 : down;
}

}  // namespace

Expected<Box> computeResizeBox(int sourceWidth, int sourceHeight, const ResizeArgs& args) {
  const double value = args.value;
  if (!isPositiveFinite(value)) return fail(_(kInvalidValue));
  const double w = sourceWidth;
  const double h = sourceHeight;
  switch (args.method) {
    case ResizeMethod::FitWidth:
      return box(sideUp(value, _(kInvalidValue)), sideUp((value * h) / w, _(kInvalidValue)));
    case ResizeMethod::FitHeight:
      return box(sideUp((value * w) / h, _(kInvalidValue)), sideUp(value, _(kInvalidValue)));
    case ResizeMethod::FitExact:
      if (!isPositiveFinite(args.height)) return fail(_(kInvalidHeight));
      return box(sideUp(value, _(kInvalidValue)), sideUp(args.height, _(kInvalidHeight)));
  }
  return fail(_(kInvalidValue));
}

Expected<Box> computeCropBox(int sourceWidth, int sourceHeight, const CropRegion& region) {
  const double x = roundHalfUp(region.x);
  const double y = roundHalfUp(region.y);
  const double width = roundHalfUp(region.width);
  const double height = roundHalfUp(region.height);
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height) ||
      width <= 0 || height <= 0) {
    return fail(_(kInvalidRegion));
  }
  if (sourceWidth <= 0 || sourceHeight <= 0) return fail(_(kInvalidRegion));
  // Clamped in double first: the requested numbers may be far outside the int range.
  const double cx = std::fmax(0, std::fmin(x, sourceWidth - 1.0));
  const double cy = std::fmax(0, std::fmin(y, sourceHeight - 1.0));
  const double cw = std::fmin(width, sourceWidth - cx);
  const double ch = std::fmin(height, sourceHeight - cy);
  return Box{static_cast<int>(cx), static_cast<int>(cy), static_cast<int>(cw),
             static_cast<int>(ch)};
}

std::optional<Size> fitLongestSide(Size shown, int maxEdge) {
  if (maxEdge <= 0 || shown.width <= 0 || shown.height <= 0) return std::nullopt;
  const bool wide = shown.width >= shown.height;
  const std::uint64_t longest = static_cast<std::uint64_t>(wide ? shown.width : shown.height);
  const std::uint64_t other = static_cast<std::uint64_t>(wide ? shown.height : shown.width);
  if (longest <= static_cast<std::uint64_t>(maxEdge)) return std::nullopt;
  // other × maxEdge / longest, halves up, in whole numbers: no double rounding on the way.
  const std::uint64_t scaled =
      (2 * other * static_cast<std::uint64_t>(maxEdge) + longest) / (2 * longest);
  const int side = static_cast<int>(std::max<std::uint64_t>(scaled, 1));
  return wide ? Size{maxEdge, side} : Size{side, maxEdge};
}

Size readGifScreenSize(ByteView bytes) {
  if (bytes.size() < 10) return {};
  return Size{bytes[6] + 256 * bytes[7], bytes[8] + 256 * bytes[9]};
}

}  // namespace mqdz
