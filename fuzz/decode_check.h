#pragma once

#include <new>

#include "engine/decode/decode_pixels.h"
#include "fuzz_check.h"

namespace mqdz::fuzz {

// Whatever the bytes, a decoder either fails with a message or hands back a whole raster
// within the pixel limit.
inline void checkDecoded(const Expected<Pixels>& pixels) {
  if (!pixels) {
    FUZZ_CHECK(!pixels.error().empty());
    return;
  }
  FUZZ_CHECK(pixels->width > 0 && pixels->height > 0);
  const auto count = std::uint64_t(pixels->width) * std::uint64_t(pixels->height);
  FUZZ_CHECK(count <= kMaxPixels);
  FUZZ_CHECK(pixels->rgba.size() == count * 4);
}

// The format's own decoder (reached even when mutation breaks the signature) and the sniffing
// entry; both must agree when the signature is intact.
template <class Decode, class Looks>
void fuzzDecoder(ByteView bytes, Decode decode, Looks looks) {
  Expected<Pixels> direct = fail("");
  try {
    direct = decode(bytes);
  } catch (const std::bad_alloc&) {
    return;  // the sniffing entry turns this into a message; the format decoder may throw it
  }
  checkDecoded(direct);
  const Expected<Pixels> sniffed = decodeToPixels(bytes);
  checkDecoded(sniffed);
  if (looks(bytes)) {
    FUZZ_CHECK(direct.ok() == sniffed.ok());
    if (direct.ok()) {
      FUZZ_CHECK(direct->width == sniffed->width && direct->height == sniffed->height);
      FUZZ_CHECK(direct->rgba == sniffed->rgba);
    }
  }
}

}  // namespace mqdz::fuzz
