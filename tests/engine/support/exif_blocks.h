#pragma once

#include "base/bytes.h"

namespace mqdz::test {

// The camera's name and the place that cameraTiff writes.
inline constexpr char kTestCamera[] = "TestCam";
inline constexpr char kTestPlace[] = "SECRET-PLACE";

// A little-endian TIFF block with one IFD holding Make (kTestCamera) and Orientation: the
// smallest EXIF that readers take.
Bytes tiffWithOrientation(int orientation);

// As tiffWithOrientation, with a GPS IFD whose map datum is kTestPlace, as a phone writes it.
Bytes cameraTiff(int orientation);

// `tiff` behind the "Exif\0\0" header, as a JPEG's APP1 segment carries it.
Bytes app1Payload(ByteView tiff);

}  // namespace mqdz::test
