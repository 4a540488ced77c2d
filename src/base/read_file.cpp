#include "base/read_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "base/os_error.h"

namespace mqdz {
namespace {

Failure closeAndFail(int fd, int error) {
  close(fd);
  return fail(osErrorText(error));
}

}  // namespace

Expected<Bytes> readRegularFile(const std::string& path, std::uint64_t maxBytes,
                                FileIdentity* identity) {
  if (path.find('\0') != std::string::npos) return fail(osErrorText(EINVAL));
  // Non-blocking so that opening a pipe cannot hang; it is refused below anyway.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(osErrorText(errno));
  struct stat info {};
  if (fstat(fd, &info) != 0) return closeAndFail(fd, errno);
  if (S_ISDIR(info.st_mode)) return closeAndFail(fd, EISDIR);
  if (!S_ISREG(info.st_mode)) return closeAndFail(fd, EINVAL);
  if (static_cast<std::uint64_t>(info.st_size) > maxBytes) return closeAndFail(fd, EFBIG);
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
  if (identity != nullptr) *identity = identityOf(info);
  return content;
}

}  // namespace mqdz
