/*
 * Finds the working directory, picks the folder for saved results and creates folders on disk.
 * saveFolder only joins text, so the folder it names may not exist until makeFolders has run on
 * it.
 */
#include "files/download_dir.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "base/os_error.h"
#include "files/path_text.h"

namespace mqdz::files {
namespace {

bool isFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Failure pathFailure(const std::string& path, int error) {
  return fail(path + ": " + osErrorText(error));
}

}  // namespace

std::string workingDirOrDot() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    // Only ERANGE, a buffer too small, is worth another try; doubling from 4096 ends after a try
    // with 2 MiB.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return ".";
    buffer.resize(buffer.size() * 2);
  }
}

std::string saveFolder(std::string_view exportFolder, std::string_view workingDir) {
  if (!exportFolder.empty()) return std::string(exportFolder);
  return joinPath(workingDir, kDownloadFolderName);
}

Status makeFolders(const std::string& path) {
  // c_str() would end at the NUL, and a shorter path than the one given would be created.
  if (path.find('\0') != std::string::npos) return pathFailure(path, EINVAL);
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return okStatus();
    return pathFailure(path, ENOTDIR);
  }
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  // For "/x/a/b/" the parent is "/x/a", made first by recursion; untrimmed, the parent would be
  // "/x/a/b" itself.
  const std::string parent = parentFolder(trimmed);
  if (parent != trimmed && parent != "." && parent != "/") {
    Status made = makeFolders(parent);
    if (!made) return made;
  }
  if (mkdir(path.c_str(), 0755) != 0) {
    // Saved because the stat in isFolder may overwrite errno.
    const int error = errno;
    // Someone else may have made it in the meantime.
    if (isFolder(path)) return okStatus();
    return pathFailure(path, error);
  }
  // Exactly 0755, whatever the umask.
  chmod(path.c_str(), 0755);
  return okStatus();
}

}  // namespace mqdz::files
