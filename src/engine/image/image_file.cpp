/*
 * Text work on file names alone: both helpers cut at the last dot, and the SVG test accepts either
 * the type or the name.
 */
#include "engine/image/image_file.h"

#include "base/text.h"

namespace mqdz {

std::string extensionOf(std::string_view name) {
  const auto dot = name.rfind('.');
  // A trailing dot, as in "a.", gives an empty extension.
  return asciiLower(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

std::string withExtension(std::string_view name, std::string_view extension) {
  const auto dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot)) + "." +
         std::string(extension);
}

bool isSvg(const ImageFile& file) {
  return file.mimeType == "image/svg+xml" || endsWithIgnoringCase(file.name, ".svg");
}

}  // namespace mqdz
