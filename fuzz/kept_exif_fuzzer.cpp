#include <libexif/exif-data.h>

#include "engine/decode/exif_orientation.h"
#include "engine/encode/jpeg_encode.h"
#include "engine/encode/kept_exif.h"
#include "fuzz_check.h"

using namespace mqdz;

// A source JPEG's header bytes, as a photo from anywhere brings them: what is kept must be one
// EXIF segment that fits a marker, upright, with no GPS block left.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes kept = keptExif(ByteView(data, size), Size{640, 480});
  if (kept.empty()) return 0;
  FUZZ_CHECK(kept.size() <= kMaxMarkerPayload);
  FUZZ_CHECK(kept.size() > 6 && std::memcmp(kept.data(), "Exif\0\0", 6) == 0);
  FUZZ_CHECK(exifOrientation(kept) == 1);
  ExifData* again = exif_data_new();
  exif_data_unset_option(again, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(again, kept.data(), static_cast<unsigned>(kept.size()));
  FUZZ_CHECK(again->ifd[EXIF_IFD_GPS]->count == 0);
  FUZZ_CHECK(again->size == 0);
  exif_data_unref(again);
  return 0;
}
