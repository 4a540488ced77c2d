#include "base/read_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <new>
#include <utility>

#include "base/os_error.h"

namespace mqdz {
namespace {

Failure closeAndFail(int fd, int error) {
  close(fd);
  return fail(osErrorText(error));
}

// An open descriptor of the regular file at `path` and what fstat says of it.
Expected<std::pair<int, struct stat>> openRegularFile(const std::string& path,
                                                      std::uint64_t maxBytes) {
  if (path.find('\0') != std::string::npos) return fail(osErrorText(EINVAL));
  // Non-blocking so that opening a pipe cannot hang; it is refused below anyway.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(osErrorText(errno));
  struct stat info {};
  if (fstat(fd, &info) != 0) return closeAndFail(fd, errno);
  if (S_ISDIR(info.st_mode)) return closeAndFail(fd, EISDIR);
  if (!S_ISREG(info.st_mode)) return closeAndFail(fd, EINVAL);
  if (static_cast<std::uint64_t>(info.st_size) > maxBytes) return closeAndFail(fd, EFBIG);
  return std::pair{fd, info};
}

// Reads `fd` to its end and closes it; `info` is its fstat.
Expected<Bytes> readAndClose(int fd, const struct stat& info, std::uint64_t maxBytes) {
  Bytes content;
  std::size_t used = 0;
  try {
    // The size is only a hint: the file may grow or shrink while it is read.
    content.resize(static_cast<std::size_t>(info.st_size) + 1);
    for (;;) {
      if (used == content.size()) content.resize(content.size() * 2);
      const ssize_t n = read(fd, content.data() + used, content.size() - used);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        return closeAndFail(fd, errno);
      }
      used += static_cast<std::size_t>(n);
      if (used > maxBytes) return closeAndFail(fd, EFBIG);
    }
  } catch (const std::bad_alloc&) {
    return closeAndFail(fd, ENOMEM);
  }
  close(fd);
  content.resize(used);
  return content;
}

}  // namespace

Expected<Bytes> readRegularFile(const std::string& path, std::uint64_t maxBytes,
                                FileIdentity* identity) {
  auto opened = openRegularFile(path, maxBytes);
  if (!opened) return opened.failure();
  auto [fd, info] = *opened;
  auto content = readAndClose(fd, info, maxBytes);
  if (content && identity != nullptr) *identity = identityOf(info);
  return content;
}

Expected<FileVersion> probeRegularFile(const std::string& path, std::uint64_t maxBytes) {
  auto opened = openRegularFile(path, maxBytes);
  if (!opened) return opened.failure();
  close(opened->first);
  return versionOf(opened->second);
}

Expected<Bytes> readFileVersion(const std::string& path, const FileVersion& version,
                                const std::string& changed) {
  struct stat info {};
  // Gone from its path: moved or deleted, not the file that was given either way.
  if (stat(path.c_str(), &info) != 0 && errno == ENOENT) return fail(changed);
  auto opened = openRegularFile(path, std::numeric_limits<std::uint64_t>::max());
  if (!opened) return opened.failure();
  const int fd = opened->first;
  if (versionOf(opened->second) != version) {
    close(fd);
    return fail(changed);
  }
  auto content = readAndClose(fd, opened->second, version.size);
  if (content && content->size() != version.size) return fail(changed);
  return content;
}

}  // namespace mqdz
