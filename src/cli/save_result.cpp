#include "cli/save_result.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.h"
#include "base/write_all.h"
#include "files/path_text.h"
#include "files/save_names.h"

namespace mqdz::cli {
namespace {

// Moves without ever replacing: rename with RENAME_NOREPLACE where the file system has it, else
// a hard link (which never replaces either) and the removal of the part file.
int moveNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

}  // namespace

Expected<std::string> writePartFile(const std::string& folder, std::size_t index,
                                    ByteView content) {
  const std::string path = files::joinPath(
      folder, ".mqdz-part-" + std::to_string(getpid()) + "-" + std::to_string(index));
  if (const int error = createAndWrite(path, content)) return fail(osErrorText(error));
  return path;
}

Expected<std::string> moveToFreeName(const std::string& partPath, const std::string& folder,
                                     const std::string& name) {
  for (unsigned long long n = 0;; ++n) {
    const std::string path = files::joinPath(folder, files::numberedName(name, n));
    const int error = moveNoReplace(partPath, path);
    if (error == 0) return path;
    if (error == EEXIST) continue;
    unlink(partPath.c_str());
    return fail(osErrorText(error));
  }
}

}  // namespace mqdz::cli
