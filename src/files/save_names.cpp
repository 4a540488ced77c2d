#include "files/save_names.h"

#include "base/text.h"
#include "files/path_text.h"

namespace mqdz::files {

std::string saveName(std::string_view filename) {
  std::string name(trimSpace(filename));
  // "\" counts too: the views may come from a Windows habit, and a name must stay a name on
  // every platform.
  const std::size_t separator = name.find_last_of("/\\");
  if (separator != std::string::npos)
    name = std::string(trimSpace(std::string_view(name).substr(separator + 1)));
  if (name.empty() || name == "." || name == "..") return kDefaultSaveName;
  return name;
}

std::string numberedName(const std::string& name, unsigned long long n) {
  if (n == 0) return name;
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  return stem + "(" + std::to_string(n) + ")" + extension;
}

}  // namespace mqdz::files
