#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/bytes.h"
#include "base/expected.h"
#include "engine/image/pixels.h"

namespace mqdz {

// Whether the bytes start like a JPEG (FF D8 FF). Pure function; any thread.
bool looksLikeJpeg(ByteView bytes);

// A JPEG as a viewer shows it: grey, YCbCr, RGB, CMYK or YCCK turned into sRGB RGBA (through the
// embedded ICC profile when one fits, plain CMYK maths otherwise), EXIF orientation applied.
// Truncated or corrupt entropy data fails rather than coming out grey. `scaleDenom` 2, 4 or 8
// decodes at that fraction of each side through the decoder's DCT scaling (sides rounded up), far
// cheaper than decoding in full and shrinking; any other value decodes in full. Pure function;
// any thread.
Expected<Pixels> decodeJpegBytes(ByteView bytes, int scaleDenom = 1);

// The size a full decode would show (EXIF orientation applied), read from the header alone.
// Fails like decodeJpegBytes for a header it cannot read or a size it refuses. Pure function;
// any thread.
Expected<Size> readJpegShownSize(ByteView bytes);

// A JPEG decoded a band of rows at a time, for a caller that passes the rows on without holding
// the whole picture. Rows come in stored order (the caller looks at orientation()) and each pixel
// exactly as decodeJpegBytes gives it; every failure has decodeJpegBytes's text. May throw
// std::bad_alloc. Reads `bytes`, which must outlive it; one thread at a time.
class JpegRowReader {
 public:
  // Reads the header: fails as decodeJpegBytes does for a header it cannot read or refuses.
  static Expected<JpegRowReader> open(ByteView bytes);

  JpegRowReader(JpegRowReader&&) noexcept;
  JpegRowReader& operator=(JpegRowReader&&) noexcept;
  ~JpegRowReader();

  Size size() const;
  int orientation() const;  // 1..8 from EXIF, 1 without

  // Decodes the next `count` rows as RGBA into `rows` (count × width × 4 bytes). The read that
  // takes the last row also checks the data's end. A failure is final.
  Status read(std::span<std::uint8_t> rows, int count);

 private:
  struct State;
  explicit JpegRowReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace mqdz
