#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "base/expected.h"
#include "engine/encode/gifsicle.h"
#include "engine/image/image_file.h"
#include "engine/image/pixels.h"

namespace mqdz {

struct CompressOptions {
  nlohmann::json jpgQuality;  // number, numeric text or null; read by readCompressQuality
  nlohmann::json gifColors;   // read by readGifColors
};

// The compress step: one compressor per extension of file.name. `gif` is the engine's optimiser,
// null on an engine without one (every GIF then fails with "GIF 引擎未就绪").
// Runs on the calling engine thread; `gif` is used by this call only while it runs.
Expected<Encoded> compressByFormat(const ImageFile& file, const CompressOptions& options,
                                   GifOptimiser* gif);

// Re-encoder for crops and resizes: "jpg" gives JPEG at readSurfaceQuality(quality), anything
// else a lossless RGBA PNG.
Expected<Encoded> encodeSurface(const Pixels& surface, std::string_view format,
                                const nlohmann::json& quality);

}  // namespace mqdz
