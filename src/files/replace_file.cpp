#include "files/replace_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/os_error.h"
#include "files/path_text.h"
#include "files/write_all.h"

namespace mqdz::files {
namespace {

Failure systemFailure(int error) {
  return fail(osErrorText(error));
}

// The file a path finally names; the path itself when nothing exists there yet.
Expected<std::string> resolveTarget(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    if (errno == ENOENT) return path;
    return systemFailure(errno);
  }
  std::string target = resolved;
  free(resolved);
  return target;
}

// Refuses what a plain write would refuse, so that replacing by rename does not get around a
// read-only file.
Status checkWritable(const std::string& target, const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return systemFailure(EISDIR);
  if (!S_ISREG(info.st_mode)) return systemFailure(EINVAL);
  const int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return systemFailure(errno);
  close(fd);
  return okStatus();
}

// Fills an open temporary file and makes it durable with the given mode and owner.
Status fillTemporary(int fd, ByteView content, const struct stat* old) {
  if (Status written = writeAll(fd, content); !written) return written;
  mode_t mode = 0644;
  if (old != nullptr) {
    mode = old->st_mode & 07777;
    // Only possible with privileges; otherwise the new file keeps this user as owner.
    if (old->st_uid != geteuid() || old->st_gid != getegid()) {
      (void)!fchown(fd, old->st_uid, old->st_gid);
    }
  }
  // After the owner, since a change of owner clears set-id bits.
  if (fchmod(fd, mode) != 0) return systemFailure(errno);
  if (fsync(fd) != 0) return systemFailure(errno);
  return okStatus();
}

}  // namespace

Status replaceFileContent(const std::string& path, ByteView content) {
  if (path.find('\0') != std::string::npos) return systemFailure(EINVAL);
  Expected<std::string> target = resolveTarget(path);
  if (!target) return target.failure();
  struct stat old {};
  const bool exists = stat(target->c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return systemFailure(errno);
  if (exists) {
    if (Status writable = checkWritable(*target, old); !writable) return writable;
  }

  const std::string folder = parentFolder(*target);
  std::string temporary = joinPath(folder, ".overwrite-XXXXXX");
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return systemFailure(errno);
  Status filled = fillTemporary(fd, content, exists ? &old : nullptr);
  if (close(fd) != 0 && filled) filled = systemFailure(errno);
  if (filled && rename(temporary.c_str(), target->c_str()) != 0) filled = systemFailure(errno);
  if (!filled) {
    unlink(temporary.c_str());
    return filled;
  }
  // Makes the rename itself durable; a failure here no longer risks the content.
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return okStatus();
}

}  // namespace mqdz::files
