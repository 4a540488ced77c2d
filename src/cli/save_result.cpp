#include "save_result.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os_error.h"
#include "path_text.h"
#include "save_names.h"
#include "write_all.h"

namespace mqdz::cli {

Expected<std::string> saveAtFreeName(const std::string& folder, const std::string& name,
                                     ByteView content) {
  for (unsigned long long n = 0;; ++n) {
    const std::string path = files::joinPath(folder, files::numberedName(name, n));
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fail(files::osErrorText(errno));
    }
    Status written = files::writeAll(fd, content);
    fchmod(fd, 0644);
    if (close(fd) != 0 && written) written = fail(files::osErrorText(errno));
    if (!written) {
      unlink(path.c_str());
      return written.failure();
    }
    return path;
  }
}

}  // namespace mqdz::cli
