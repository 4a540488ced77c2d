#include "files/collect_paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "files/image_types.h"
#include "files/path_text.h"

namespace mqdz::files {
namespace {

// Names in a folder, sorted by bytes; empty when it cannot be listed. The folder is closed
// before the caller descends, so deep trees never hold many descriptors.
std::vector<std::string> sortedNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  // std::string compares as unsigned bytes, which is the order wanted.
  std::sort(names.begin(), names.end());
  return names;
}

// False when the limit ended the walk.
bool walkFolder(const std::string& folder, const std::string& root,
                std::vector<CollectedPath>& found) {
  for (const std::string& name : sortedNames(folder)) {
    const std::string path = joinPath(folder, name);
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      if (!walkFolder(path, root, found)) return false;
      continue;
    }
    if (!hasImageExtension(name)) continue;
    found.push_back({path, root});
    if (found.size() >= kFolderWalkLimit) return false;
  }
  return true;
}

}  // namespace

std::vector<CollectedPath> collectImageFiles(const std::vector<std::string>& inputs) {
  std::vector<CollectedPath> found;
  for (const std::string& path : inputs) {
    // A NUL would make the system see a shorter path than the one answered as the id.
    if (path.find_first_not_of(" \t\n\r\f\v") == std::string::npos ||
        path.find('\0') != std::string::npos) {
      continue;
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      walkFolder(path, path, found);
    } else if (hasImageExtension(lastElement(path))) {
      found.push_back({path, ""});
    }
  }
  return found;
}

std::vector<std::string> collectImagePaths(const std::vector<std::string>& inputs) {
  std::vector<std::string> paths;
  for (CollectedPath& found : collectImageFiles(inputs)) paths.push_back(std::move(found.path));
  return paths;
}

}  // namespace mqdz::files
