/*
 * Loops over write until every byte is out, and builds on that loop a variant that reports text
 * and one that creates a new file.
 */
#include "base/write_all.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/os_error.h"

namespace mqdz {

int writeFully(int fd, ByteView bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

Status writeAll(int fd, ByteView bytes) {
  if (const int error = writeFully(fd, bytes)) return fail(osErrorText(error));
  return okStatus();
}

int createAndWrite(const std::string& path, ByteView content) {
  // O_EXCL means this call made the file, so the unlink below does not hit an entry that was there
  // before.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int error = writeFully(fd, content);
  fchmod(fd, 0644);
  // close can report a late write error; it counts only when no earlier error is held.
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) unlink(path.c_str());
  return error;
}

}  // namespace mqdz
