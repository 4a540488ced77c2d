/*
 * Turns arbitrary bytes into valid UTF-8 in one forward pass, copying well-formed sequences and
 * substituting the rest, so bad input never makes it fail.
 */
#include "base/utf8.h"

namespace mqdz {

// Invalid sequences become U+FFFD one maximal subpart at a time, as the WHATWG decoder does.
std::string decodeUtf8Lossy(ByteView bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) i = 3;
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  while (i < bytes.size()) {
    const std::uint8_t c = bytes[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    std::size_t need = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      // The second byte's range is narrowed here to exclude overlong forms and surrogates: ED A0
      // breaks at A0 because hi is 9F.
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t k = 1;
    for (; k <= need && i + k < bytes.size(); ++k) {
      const std::uint8_t b = bytes[i + k];
      if (b < lo || b > hi) break;
      lo = 0x80;
      hi = 0xBF;
    }
    if (k == need + 1) {
      out.append(reinterpret_cast<const char*>(&bytes[i]), need + 1);
    } else {
      out += kReplacement;
    }
    // The byte that broke the sequence is not counted in k and is read again as a lead: E2 82 41
    // gives one U+FFFD, then "A".
    i += k;
  }
  return out;
}

}  // namespace mqdz
