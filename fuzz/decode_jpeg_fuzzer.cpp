#include "decode_check.h"
#include "engine/decode/decode_jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const mqdz::ByteView bytes(data, size);
  mqdz::fuzz::fuzzDecoder(
      bytes, [](mqdz::ByteView b) { return mqdz::decodeJpegBytes(b); }, mqdz::looksLikeJpeg);

  // The list's small copies: an eighth-scale decode has the header's shown size divided by eight,
  // rounded up, whenever both succeed.
  const mqdz::Expected<mqdz::Size> shown = mqdz::readJpegShownSize(bytes);
  if (!shown) FUZZ_CHECK(!shown.error().empty());
  try {
    const mqdz::Expected<mqdz::Pixels> small = mqdz::decodeJpegBytes(bytes, 8);
    mqdz::fuzz::checkDecoded(small);
    if (small && shown) {
      FUZZ_CHECK(small->width == (shown->width + 7) / 8 &&
                 small->height == (shown->height + 7) / 8);
    }
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
