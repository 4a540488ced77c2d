#pragma once

#include <algorithm>
#include <string_view>

#include "base/bytes.h"

namespace mqdz {

// A JPEG's EXIF APP1 payload starts "Exif\0\0"; WebP's EXIF chunk and AVIF's Exif item hold the
// TIFF block that follows it. A payload without that header is taken to be the TIFF block already.
inline ByteView tiffBlockOf(ByteView exifPayload) {
  static constexpr std::string_view kHeader{"Exif\0\0", 6};
  const bool headed = exifPayload.size() >= kHeader.size() &&
                      std::equal(kHeader.begin(), kHeader.end(), exifPayload.begin(),
                                 [](char a, std::uint8_t b) { return std::uint8_t(a) == b; });
  return headed ? exifPayload.subspan(kHeader.size()) : exifPayload;
}

}  // namespace mqdz
