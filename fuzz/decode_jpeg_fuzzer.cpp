#include <algorithm>
#include <cstring>

#include "decode_check.h"
#include "engine/decode/decode_jpeg.h"

namespace {

// The band reader used on the compress path gives the whole decode's pixels row for row when it
// succeeds, and its failure text when it fails.
void checkBandsMatch(mqdz::ByteView bytes) {
  constexpr int kBand = 7;
  try {
    const mqdz::Expected<mqdz::Pixels> whole = mqdz::decodeJpegBytes(bytes);
    // Only the whole decode reserves the picture at once; its lack of memory says nothing here.
    if (!whole && whole.error() == "内存不足，无法解码图片") return;
    auto reader = mqdz::JpegRowReader::open(bytes);
    if (!reader) {
      FUZZ_CHECK(!whole && whole.error() == reader.error());
      return;
    }
    if (reader->orientation() != 1) return;
    const mqdz::Size size = reader->size();
    const std::size_t stride = static_cast<std::size_t>(size.width) * 4;
    mqdz::Bytes band(stride * kBand);
    for (int y = 0; y < size.height; y += kBand) {
      const int count = std::min(kBand, size.height - y);
      const mqdz::Status read = reader->read(band, count);
      if (!read) {
        FUZZ_CHECK(!whole && whole.error() == read.error());
        return;
      }
      // A whole decode that fails late still read these rows; the reader must fail by the end.
      if (whole) {
        FUZZ_CHECK(std::memcmp(band.data(), whole->rgba.data() + stride * y, stride * count) == 0);
      }
    }
    FUZZ_CHECK(whole.ok());
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const mqdz::ByteView bytes(data, size);
  mqdz::fuzz::fuzzDecoder(
      bytes, [](mqdz::ByteView b) { return mqdz::decodeJpegBytes(b); }, mqdz::looksLikeJpeg);
  checkBandsMatch(bytes);

  // The list's thumbnails: an eighth-scale decode has the header's shown size divided by eight,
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
