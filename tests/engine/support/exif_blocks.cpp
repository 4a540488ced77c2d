/*
 * Builds little-endian TIFF blocks in memory, byte by byte, for tests that need EXIF data. The
 * offsets are computed first and the bytes then appended in that same order, so a change to the
 * one needs the same change in the other.
 */
#include "support/exif_blocks.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace mqdz::test {
namespace {

void put16(Bytes& b, unsigned v) {
  b.push_back(std::uint8_t(v & 0xFF));
  b.push_back(std::uint8_t(v >> 8));
}

void put32(Bytes& b, unsigned v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

void entry(Bytes& b, unsigned tag, unsigned type, unsigned count, unsigned value) {
  put16(b, tag);
  put16(b, type);
  put32(b, count);
  put32(b, value);
}

// Writes the closing NUL as well, so that the length agrees with the `sizeof` counts in the
// entries.
void text(Bytes& b, const char* s) {
  b.insert(b.end(), s, s + std::strlen(s) + 1);
}

constexpr unsigned kAscii = 2, kShort = 3, kLong = 4;

// With GPS there are 3 entries: the camera text lies at 8 + 2 + 36 + 4 = 50, the GPS IFD at 58 and
// the place text at 88.
Bytes tiff(int orientation, bool withGps) {
  const unsigned entries = withGps ? 3 : 2;
  const unsigned makeAt = 8 + 2 + entries * 12 + 4;
  const unsigned gpsAt = makeAt + unsigned(sizeof kTestCamera);
  const unsigned placeAt = gpsAt + 2 + 2 * 12 + 4;
  Bytes b = {'I', 'I', 42, 0};
  put32(b, 8);
  put16(b, entries);
  entry(b, 0x010F, kAscii, sizeof kTestCamera, makeAt);
  entry(b, 0x0112, kShort, 1, unsigned(orientation));  // a SHORT sits in the low half
  if (withGps) entry(b, 0x8825, kLong, 1, gpsAt);
  put32(b, 0);  // no next IFD
  text(b, kTestCamera);
  if (!withGps) return b;
  put16(b, 2);
  entry(b, 0x0001, kAscii, 2, 'N');  // latitude reference "N", held in the entry
  entry(b, 0x0012, kAscii, sizeof kTestPlace, placeAt);
  put32(b, 0);
  text(b, kTestPlace);
  return b;
}

}  // namespace

Bytes tiffWithOrientation(int orientation) {
  return tiff(orientation, false);
}

Bytes cameraTiff(int orientation) {
  return tiff(orientation, true);
}

Bytes app1Payload(ByteView tiff) {
  // The explicit length 6 keeps the two NULs, where a plain C string would end at the first.
  constexpr std::string_view kHeader{"Exif\0\0", 6};
  Bytes b(kHeader.size() + tiff.size());
  std::copy(kHeader.begin(), kHeader.end(), b.begin());
  std::copy(tiff.begin(), tiff.end(), b.begin() + kHeader.size());
  return b;
}

}  // namespace mqdz::test
