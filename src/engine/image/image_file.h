#pragma once

#include <string>
#include <string_view>

#include "base/bytes.h"

namespace mqdz {

// An image held in memory. Every format decision of the engine goes by the extension of `name`.
struct ImageFile {
  std::string name;      // file name with extension, no folder
  std::string mimeType;  // may be empty
  Bytes bytes;
};

// Bytes with the MIME type that describes them.
struct Encoded {
  Bytes bytes;
  std::string mimeType;
};

// Text after the last "." in ASCII lower case; a name without "." is all extension.
std::string extensionOf(std::string_view name);

// `name` with its last extension replaced by `extension` (given without the dot): "a.b.JPG" and
// "webp" give "a.b.webp"; a name without "." gets the extension added.
std::string withExtension(std::string_view name, std::string_view extension);

// An SVG by its type or its name: it takes the SVG lane and never reaches a raster decoder.
bool isSvg(const ImageFile& file);

}  // namespace mqdz
