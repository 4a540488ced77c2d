/*
 * Answers both questions about a file name, whether it is an image and which MIME type it has,
 * from one table, so a new extension is added in one place.
 */
#include "files/image_types.h"

#include <array>
#include <utility>

#include "base/text.h"
#include "files/path_text.h"

namespace mqdz::files {
namespace {

// Keys need the dot and lower case, since they are compared exactly with lowerExtension's result.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kTable{{
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".svg", "image/svg+xml"},
}};

}  // namespace

bool hasImageExtension(std::string_view name) {
  const std::string ext = lowerExtension(name);
  for (const auto& [known, mime] : kTable) {
    if (ext == known) return true;
  }
  return false;
}

std::string chooseMimeType(std::string_view name, std::string_view registered) {
  // Wins even for extensions in the table.
  if (!registered.empty()) return std::string(registered);
  const std::string ext = lowerExtension(name);
  for (const auto& [known, mime] : kTable) {
    if (ext == known) return std::string(mime);
  }
  return "application/octet-stream";
}

}  // namespace mqdz::files
