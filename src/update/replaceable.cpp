/*
 * Looks for the program's path in dpkg's file lists, then tests whether its folder is writable.
 */
#include "update/replaceable.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace mqdz::update {
namespace {

// The whole line must equal path; a list that cannot be opened names nothing.
bool listNames(const std::filesystem::path& list, const std::string& path) {
  std::ifstream in(list);
  for (std::string line; std::getline(in, line);) {
    if (line == path) return true;
  }
  return false;
}

bool packageManagerOwns(const std::string& programPath, const std::string& dpkgInfoDir) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(dpkgInfoDir, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    // "mqdz:" is five characters, so "mqdz:amd64.list" passes and "mqdz-doc.list" does not.
    const bool ours = name == "mqdz.list" ||
                      (name.rfind("mqdz:", 0) == 0 && name.size() > 5 && name.ends_with(".list"));
    if (ours && listNames(it->path(), programPath)) return true;
  }
  // Also reached when the directory is missing, as on systems without dpkg.
  return false;
}

}  // namespace

bool programReplaceable(const std::string& programPath, const std::string& dpkgInfoDir) {
  if (packageManagerOwns(programPath, dpkgInfoDir)) return false;
  const std::string folder = std::filesystem::path(programPath).parent_path().string();
  // The folder is tested, not the file, because a rename writes to the folder.
  return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

}  // namespace mqdz::update
