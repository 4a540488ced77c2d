#pragma once

#include <optional>
#include <string_view>

#include "base/expected.h"
#include "engine/encode/gifsicle.h"
#include "engine/image/image_file.h"
#include "engine/image/pixels.h"

namespace mqdz {

struct CompressOptions {
  int jpgQuality = 70;        // 1..100
  int gifColors = 256;        // 2..256
  int pngQuality = 100;       // 0..100, the palette's highest quality
  int maxEdge = 0;            // 0, or the longest side (16..65535) of a JPEG, PNG or GIF
  bool keepMetadata = false;  // a JPEG from a JPEG keeps the source's EXIF (see keptExif)
};

// The compress step's output; `scaledTo` is the new size when the picture was shrunk to
// `maxEdge`.
struct Compressed : Encoded {
  std::optional<Size> scaledTo;
};

// The compress step: one compressor per extension of file.name. `gif` is the engine's optimiser,
// null on an engine without one (every GIF then fails with "GIF 引擎未就绪"). A JPEG, PNG or GIF
// whose shown longest side is above `maxEdge` is first shrunk to it (JPEG and PNG with the resize
// step's filter, GIF by gifsicle, every frame); an animated PNG and SVG are never scaled.
// Runs on the calling engine thread; `gif` is used by this call only while it runs.
Expected<Compressed> compressByFormat(const ImageFile& file, const CompressOptions& options,
                                      GifOptimiser* gif);

// Re-encoder for crops and resizes: "jpg" gives JPEG at `quality` (1..100), anything else a
// lossless RGBA PNG.
Expected<Encoded> encodeSurface(const Pixels& surface, std::string_view format, int quality);

}  // namespace mqdz
