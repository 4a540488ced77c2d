#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace mqdz::files {

// Folder walks end once this many paths are collected (counted over all inputs).
inline constexpr std::size_t kFolderWalkLimit = 500;

// One image file found for the inputs: its path, and the input folder it was found in ("" for
// a file given as an input itself).
struct CollectedPath {
  std::string path;
  std::string root;

  bool operator==(const CollectedPath&) const = default;
};

// The image files named by dropped or picked paths, in the order they will be answered:
// inputs in their order, taken as they are (a name may begin or end with a blank; blank,
// missing, unreadable ones and any holding a NUL skipped); a file kept
// when its extension is an image extension, never limited; a folder walked depth first with
// the names of each folder in ascending byte order, links to folders not entered, unreadable
// entries passed over, and the walk of one input ended as soon as kFolderWalkLimit paths are
// collected. Paths below a folder are the folder's path joined with the names.
// Any thread; blocks on the file system.
std::vector<CollectedPath> collectImageFiles(const std::vector<std::string>& inputs);

// The paths alone of collectImageFiles.
std::vector<std::string> collectImagePaths(const std::vector<std::string>& inputs);

}  // namespace mqdz::files
