#include "support/exif_blocks.h"

#include <algorithm>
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

}  // namespace

Bytes tiffWithOrientation(int orientation) {
  constexpr std::string_view kMake = "TestCam";  // 7 letters and its NUL: 8 bytes
  Bytes b = {'I', 'I', 42, 0};
  put32(b, 8);  // the IFD follows the header
  put16(b, 2);  // entries
  // Make: ASCII, 8 bytes, stored after the IFD (8 + 2 + 2 * 12 + 4 = 38).
  put16(b, 0x010F);
  put16(b, 2);
  put32(b, kMake.size() + 1);
  put32(b, 38);
  // Orientation: SHORT, one value, held in the entry.
  put16(b, 0x0112);
  put16(b, 3);
  put32(b, 1);
  put16(b, unsigned(orientation));
  put16(b, 0);
  put32(b, 0);  // no next IFD
  b.insert(b.end(), kMake.begin(), kMake.end());
  b.push_back(0);
  return b;
}

Bytes app1Payload(ByteView tiff) {
  constexpr std::string_view kHeader{"Exif\0\0", 6};
  Bytes b(kHeader.size() + tiff.size());
  std::copy(kHeader.begin(), kHeader.end(), b.begin());
  std::copy(tiff.begin(), tiff.end(), b.begin() + kHeader.size());
  return b;
}

}  // namespace mqdz::test
