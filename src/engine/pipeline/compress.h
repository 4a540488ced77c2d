#pragma once

#include <optional>
#include <string_view>

#include "base/expected.h"
#include "base/translate.h"
#include "engine/encode/avif_library.h"
#include "engine/encode/gifsicle.h"
#include "engine/image/image_file.h"
#include "engine/image/pixels.h"
#include "engine/ops/process_ops.h"

namespace mqdz {

struct CompressOptions {
  int jpgQuality = 70;        // 1..100
  int gifColors = 256;        // 2..256
  int pngQuality = 100;       // 0..100, the palette's highest quality
  int maxEdge = 0;            // 0, or the longest side (16..65535) of a JPEG, PNG or GIF
  bool keepMetadata = false;  // JPEG, WebP or AVIF from a JPEG keeps its EXIF (see keptExif)
  OutputFormat outputFormat = OutputFormat::Keep;  // for JPEG and PNG sources
  int webpQuality = 75;                            // 0..100
  int avifQuality = 60;                            // 0..100
};

// The compress step's output; `scaledTo` is the new size when the picture was shrunk to
// `maxEdge`.
struct Compressed : Encoded {
  std::optional<Size> scaledTo;
};

inline constexpr const char* kWebpType = "image/webp";
inline constexpr const char* kAvifType = "image/avif";

// The compress step: one compressor per extension of file.name. `gif` is the engine's optimiser,
// null on an engine without one (every GIF then fails with "GIF 引擎未就绪"). A JPEG, PNG or GIF
// whose shown longest side is above `maxEdge` is first shrunk to it (JPEG and PNG with the resize
// step's filter, GIF by gifsicle, every frame); an animated PNG and SVG are never scaled.
// With an output format other than Keep, a JPEG or PNG (not an animated one) is written as WebP
// or AVIF instead, from the same pixels; `avif` is the engine's AVIF library, opened by the first
// AVIF (null: every AVIF fails with kAvifEngineNotReady).
// Runs on the calling engine thread; `gif` and `avif` are used by this call only while it runs.
Expected<Compressed> compressByFormat(const ImageFile& file, const CompressOptions& options,
                                      GifOptimiser* gif, LazyAvif* avif = nullptr);

inline constexpr const char* kAvifEngineNotReady = N_("AVIF 引擎未就绪");

// Re-encoder for crops and resizes: "jpg" gives JPEG at `quality` (1..100), anything else a
// lossless RGBA PNG.
Expected<Encoded> encodeSurface(const Pixels& surface, std::string_view format, int quality);

}  // namespace mqdz
