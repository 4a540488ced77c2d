#pragma once

#include "base/bytes.h"

namespace mqdz::test {

// A little-endian TIFF block with one IFD holding Orientation and a Make text: the smallest EXIF
// that readers take.
Bytes tiffWithOrientation(int orientation);

// `tiff` behind the "Exif\0\0" header, as a JPEG's APP1 segment carries it.
Bytes app1Payload(ByteView tiff);

}  // namespace mqdz::test
