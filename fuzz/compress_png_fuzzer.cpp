/*
 * Compresses the input as a PNG with default options, then decodes source and result to compare
 * dimensions.
 */
#include <algorithm>

#include "decode_check.h"
#include "engine/pipeline/compress.h"

using namespace mqdz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ImageFile file{"input.png", "image/png", Bytes(data, data + size)};
  const auto out = compressByFormat(file, CompressOptions{}, nullptr);
  if (!out) {
    FUZZ_CHECK(!out.error().empty());
    return 0;
  }
  FUZZ_CHECK(out->mimeType == "image/png");
  // Animated files pass through untouched; anything re-encoded must decode to the same size.
  if (out->bytes == file.bytes) return 0;
  const auto before = decodeToPixels(file.bytes);
  const auto after = decodeToPixels(out->bytes);
  fuzz::checkDecoded(after);
  FUZZ_CHECK(after.ok());
  // A source the decoder rejects gives no size to compare, yet the output must still have decoded,
  // which checkDecoded alone would not demand.
  if (before) FUZZ_CHECK(before->width == after->width && before->height == after->height);
  return 0;
}
