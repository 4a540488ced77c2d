#pragma once

#include <limits>
#include <optional>
#include <string>

#include "engine/image/image_file.h"

namespace mqdz {

// What the views ask of the engine for one image, read once where it enters (the bridge, the
// command line, the engine's request reader) by opsFromJson (engine/protocol/ops_json.h).

inline constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// The rectangle to keep; a side that was missing or not a number is NaN, which the crop step
// refuses.
struct CropRegion {
  double x = kNotANumber;
  double y = kNotANumber;
  double width = kNotANumber;
  double height = kNotANumber;
};

struct CropOps {
  bool enabled = false;
  std::optional<CropRegion> region;  // the step runs only with a region
};

// A side that was null, 0, negative or not a number is not given; a given side is above 0
// (possibly infinite, which the resize step refuses).
struct ResizeOps {
  std::optional<double> width;
  std::optional<double> height;
};

// The range of a longest side the compress step scales to; 0 means no scaling.
inline constexpr int kMaxEdgeLow = 16;
inline constexpr int kMaxEdgeHigh = 65535;

// Integers as the views' parseInt reads them; missing or null is nullopt, a value parseInt cannot
// read counts as 0. The rules below give them their defaults and limits.
struct CompressOps {
  bool enabled = false;
  std::optional<int> jpgQuality;  // also the quality of every JPEG written by crop and resize
  std::optional<int> gifColors;
  std::optional<int> pngQuality;  // libimagequant's highest quality
  std::optional<int> maxEdge;     // longest side the compress step leaves a picture
  bool keepMetadata = false;      // a JPEG from a JPEG keeps the source's EXIF, without GPS
};

// A missing sub-record means that its step is not requested.
struct ProcessOps {
  std::optional<CropOps> crop;
  std::optional<ResizeOps> resize;
  std::optional<CompressOps> compress;
};

// One processed image. `blob.name` equals `filename`; width and height 0 mean unknown. `scaled`
// tells that the compress step shrank the picture to its longest side, so the result stands
// even where the source would otherwise be kept.
struct ProcessResult {
  ImageFile blob;
  std::string filename;
  int width = 0;
  int height = 0;
  bool scaled = false;
};

// JPEG quality of the compress step: missing or 0 gives 70; limited to 1..100.
int compressQuality(const ProcessOps& ops);
// JPEG quality of crop and resize re-encodes: missing gives 70; limited to 1..100.
int surfaceQuality(const ProcessOps& ops);
// Colour count of GIF compression: missing or 0 gives 256; limited to 2..256.
int gifColorCount(const ProcessOps& ops);
// Highest quality of PNG palette quantisation: missing gives 100; limited to 0..100.
int pngMaxQuality(const ProcessOps& ops);
// Longest side the compress step leaves a picture: missing or 0 or less gives 0 (no scaling);
// otherwise limited to 16..65535.
int maxEdgeOf(const ProcessOps& ops);

}  // namespace mqdz
