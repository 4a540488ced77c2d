/*
 * Works out, from text alone, which folders lie between an input folder and a file, and appends
 * them to an output folder. outputFolderFor does not check its argument; relativeFolder has
 * already done so for its own results.
 */
#include "files/kept_folders.h"

#include "files/path_text.h"

namespace mqdz::files {

bool isPlainRelativeFolder(std::string_view relative) {
  for (;;) {
    const std::size_t slash = relative.find('/');
    const std::string_view name = relative.substr(0, slash);
    // The empty case also catches leading, trailing and doubled slashes: "a//b" gives "a", then
    // "".
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos) {
      return false;
    }
    if (slash == std::string_view::npos) return true;
    relative.remove_prefix(slash + 1);
  }
}

std::string relativeFolder(std::string_view path, std::string_view root) {
  if (root.empty() || !path.starts_with(root)) return "";
  std::string_view below = path.substr(root.size());
  // joinPath puts one slash after a root that does not end with one.
  if (root.back() != '/') {
    // Root "/in" is also a prefix of "/inner/x.jpg", which is not below it.
    if (!below.starts_with('/')) return "";
    below.remove_prefix(1);
  }
  const std::size_t slash = below.rfind('/');
  if (slash == std::string_view::npos) return "";
  const std::string_view folders = below.substr(0, slash);
  if (!isPlainRelativeFolder(folders)) return "";
  return std::string(folders);
}

std::string outputFolderFor(std::string_view outputDir, std::string_view relativeFolder) {
  if (relativeFolder.empty()) return std::string(outputDir);
  return joinPath(outputDir, relativeFolder);
}

}  // namespace mqdz::files
