/*
 * Creates folders, reads and writes whole files and deletes trees by path. Except in removeTree, a
 * failing errno becomes a text naming the call and the path. The functions that open a descriptor
 * close it before they return.
 */
#include "base/os_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/write_all.h"

namespace mqdz {

// Recurses up to the nearest existing folder, then creates downwards as the calls return. For a
// missing "a/b/" the parent call makes "a/b", and the last mkdir then meets EEXIST.
Status makeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return fail(osErrorText("mkdir", path, ENOENT));
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return okStatus();
    return fail(osErrorText("mkdir", path, ENOTDIR));
  }
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    auto parent = makeDirs(path.substr(0, slash), mode);
    if (!parent) return parent;
  }
  // Another process may create the folder after the stat, so EEXIST counts as success.
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
    return fail(osErrorText("mkdir", path, errno));
  }
  return okStatus();
}

Expected<FileContent> readWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A file in place of a folder on the way leaves no room for this one either.
    if (errno == ENOENT || errno == ENOTDIR) return FileContent{true, {}};
    return fail(osErrorText("open", path, errno));
  }
  FileContent result;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may change errno, so the read's error is saved first.
      int error = errno;
      ::close(fd);
      return fail(osErrorText("read", path, error));
    }
    if (n == 0) break;
    result.content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return result;
}

Status writeWholeFile(const std::string& path, std::string_view data, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return fail(osErrorText("open", path, errno));
  const ByteView bytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  if (const int error = writeFully(fd, bytes)) {
    ::close(fd);
    return fail(osErrorText("write", path, error));
  }
  // Some file systems report a failed write only at close.
  if (::close(fd) != 0) return fail(osErrorText("close", path, errno));
  return okStatus();
}

void removeTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace mqdz
