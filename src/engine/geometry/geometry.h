#pragma once

#include <optional>

#include "base/bytes.h"
#include "base/expected.h"
#include "engine/image/pixels.h"
#include "engine/ops/process_ops.h"

namespace mqdz {

// Whole pixels of a step's input. A resize box has x = y = 0 and is the target size; a crop box
// is the rectangle of the source that is kept.
struct Box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

enum class ResizeMethod { FitWidth, FitHeight, FitExact };

struct ResizeArgs {
  ResizeMethod method = ResizeMethod::FitWidth;
  double value = 0;   // target width; the target height for FitHeight
  double height = 0;  // FitExact only
};

// Target size of a resize, sides rounded up. Fails with "请输入有效的缩放数值" for a value that is
// not a finite number above 0, with "请输入有效的目标高度" for such a FitExact height, and with the
// message of the value behind it when a side would not fit an int. Pure function; any thread.
Expected<Box> computeResizeBox(int sourceWidth, int sourceHeight, const ResizeArgs& args);

// The rectangle a crop keeps: region rounded (halves up), moved inside the image and trimmed
// to it. Fails with "无效的裁剪区域" for a non-finite number, a width or height of 0 or less
// after rounding, or an empty source. Pure function; any thread.
Expected<Box> computeCropBox(int sourceWidth, int sourceHeight, const CropRegion& region);

// The size a picture of `shown` is scaled to so that its longest side is `maxEdge`: aspect kept,
// the other side rounded (halves up), at least 1. Nothing when `maxEdge` is 0 or less or the
// longest side is not larger than it. Pure function; any thread.
std::optional<Size> fitLongestSide(Size shown, int maxEdge);

// Logical screen size from a GIF header without decoding; 0 x 0 when shorter than 10 bytes.
// The version text is not checked. Pure function; any thread.
Size readGifScreenSize(ByteView bytes);

}  // namespace mqdz
