/*
 * Loops over write until the whole view is out; an empty view succeeds without a call.
 */
#include "files/write_all.h"

#include <errno.h>
#include <unistd.h>

#include "files/os_error.h"

namespace mqdz::files {

Status writeAll(int fd, ByteView bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(osErrorText(errno));
    }
    // If 4 of 10 bytes were taken, the next round offers the remaining 6.
    done += static_cast<std::size_t>(n);
  }
  return okStatus();
}

}  // namespace mqdz::files
