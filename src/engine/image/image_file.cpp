#include "engine/image/image_file.h"

namespace mqdz {

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string extensionOf(std::string_view name) {
  const auto dot = name.rfind('.');
  return asciiLower(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

}  // namespace mqdz
