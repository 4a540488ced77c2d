#pragma once

#include <string_view>

#include "base/expected.h"
#include "engine/encode/gifsicle.h"
#include "engine/image/image_file.h"
#include "engine/image/pixels.h"

namespace mqdz {

struct CompressOptions {
  int jpgQuality = 70;   // 1..100
  int gifColors = 256;   // 2..256
  int pngQuality = 100;  // 0..100, the palette's highest quality
};

// The compress step: one compressor per extension of file.name. `gif` is the engine's optimiser,
// null on an engine without one (every GIF then fails with "GIF 引擎未就绪").
// Runs on the calling engine thread; `gif` is used by this call only while it runs.
Expected<Encoded> compressByFormat(const ImageFile& file, const CompressOptions& options,
                                   GifOptimiser* gif);

// Re-encoder for crops and resizes: "jpg" gives JPEG at `quality` (1..100), anything else a
// lossless RGBA PNG.
Expected<Encoded> encodeSurface(const Pixels& surface, std::string_view format, int quality);

}  // namespace mqdz
