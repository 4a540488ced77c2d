#pragma once

#include "base/bytes.h"
#include "engine/image/pixels.h"

namespace mqdz {

// The EXIF APP1 payload (the "Exif\0\0" header and its TIFF block) of a JPEG, or an empty view
// when `jpeg` is no JPEG or carries none before its first scan. Never reads outside `jpeg`.
// Pure function; any thread.
ByteView findExifPayload(ByteView jpeg);

// The EXIF to write into a JPEG made from `sourceJpeg`, whose pixels are already turned upright
// and are `output` in size: the source's EXIF (date, camera, lens and the rest) without the GPS
// block and without the thumbnail, Orientation 1, the pixel dimensions those of `output`. Empty
// when the source has no EXIF that libexif reads, or the result would not fit one marker.
// Pure function; any thread.
Bytes keptExif(ByteView sourceJpeg, Size output);

}  // namespace mqdz
