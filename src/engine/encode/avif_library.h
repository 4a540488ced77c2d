#pragma once

#include <avif/avif.h>

#include <memory>
#include <optional>
#include <string>

#include "base/expected.h"

namespace mqdz {

// libavif opened at run time, with the few functions the encoder calls. The engine opens it only
// when its first AVIF task arrives, so that starting an engine never pays for the AV1 codecs.
// The header's structures are those of this soname's ABI.
struct AvifLibrary {
  decltype(&avifResultToString) resultToString = nullptr;
  decltype(&avifImageCreate) imageCreate = nullptr;
  decltype(&avifImageDestroy) imageDestroy = nullptr;
  decltype(&avifImageSetMetadataExif) imageSetMetadataExif = nullptr;
  decltype(&avifRGBImageSetDefaults) rgbImageSetDefaults = nullptr;
  decltype(&avifImageRGBToYUV) imageRgbToYuv = nullptr;
  decltype(&avifEncoderCreate) encoderCreate = nullptr;
  decltype(&avifEncoderWrite) encoderWrite = nullptr;
  decltype(&avifEncoderDestroy) encoderDestroy = nullptr;
  decltype(&avifRWDataFree) rwDataFree = nullptr;
  decltype(&avifCodecName) codecName = nullptr;
};

inline constexpr const char* kAvifSoname = "libavif.so.15";

// Opens `soname` (kept loaded for the life of the process) and checks that it can encode with
// aom. Fails with a text for the user that names the missing piece. Any thread.
Expected<AvifLibrary> openAvifLibrary(const std::string& soname = kAvifSoname);

// The AVIF library of one engine, opened on first use. Owned and called by the engine's thread.
class LazyAvif {
 public:
  explicit LazyAvif(std::string soname = kAvifSoname) : soname_(std::move(soname)) {}

  // The first call opens the library; every call answers the first call's outcome.
  Expected<const AvifLibrary*> get();
  bool opened() const { return outcome_.has_value(); }

 private:
  std::string soname_;
  std::optional<Expected<AvifLibrary>> outcome_;
};

}  // namespace mqdz
