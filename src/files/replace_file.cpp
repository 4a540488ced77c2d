#include "files/replace_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "base/os_error.h"
#include "base/translate.h"
#include "base/write_all.h"
#include "files/path_text.h"
#include "files/save_names.h"

namespace mqdz::files {
namespace {

Failure systemFailure(int error) {
  return fail(osErrorText(error));
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// The file a path finally names, links followed; a missing file is no longer the loaded one.
Expected<std::string> resolveTarget(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    if (errno == ENOENT || errno == ENOTDIR) return fail(_(kNotTheLoadedFile));
    return systemFailure(errno);
  }
  std::string target = resolved;
  free(resolved);
  return target;
}

// Whether a resolved path lies below a resolved folder.
bool liesWithin(std::string_view target, std::string_view folder) {
  if (folder == "/") return true;
  return target.size() > folder.size() && target.starts_with(folder) &&
         target[folder.size()] == '/';
}

// What `name` in the open folder is now, without following a link; fails unless it is the
// loaded regular file, unchanged.
Expected<struct stat> checkStillLoaded(int dirFd, const std::string& name,
                                       const FileVersion& loaded) {
  struct stat info {};
  if (fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return fail(_(kNotTheLoadedFile));
    return systemFailure(errno);
  }
  if (!S_ISREG(info.st_mode) || versionOf(info) != loaded) return fail(_(kNotTheLoadedFile));
  return info;
}

// Refuses what a plain write would refuse, so that replacing by rename does not get around a
// read-only file.
Status checkWritable(int dirFd, const std::string& name) {
  const int fd =
      openat(dirFd, name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return systemFailure(errno);
  close(fd);
  return okStatus();
}

// A new, empty, hidden file in the open folder; answers its descriptor and fills in its name.
Expected<int> createTemporary(int dirFd, std::string& name) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = ".overwrite-" + std::to_string(random());
    const int fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return systemFailure(errno);
  }
  return systemFailure(EEXIST);
}

// Fills an open temporary file and makes it durable with the old file's mode and owner.
Status fillTemporary(int fd, ByteView content, const struct stat& old) {
  if (Status written = writeAll(fd, content); !written) return written;
  // Only possible with privileges; otherwise the new file keeps this user as owner.
  if (old.st_uid != geteuid() || old.st_gid != getegid()) {
    (void)!fchown(fd, old.st_uid, old.st_gid);
  }
  struct stat made {};
  if (fstat(fd, &made) != 0) return systemFailure(errno);
  // After the owner, since a change of owner clears set-id bits.
  if (fchmod(fd, modeOfReplacement(old, made.st_uid, made.st_gid)) != 0) {
    return systemFailure(errno);
  }
  if (fsync(fd) != 0) return systemFailure(errno);
  return okStatus();
}

// Renames only while nothing is at the new name, so that nothing that appeared there after the
// old file went to the trash is lost.
int renameWithoutReplacing(int dirFd, const std::string& from, const std::string& to) {
  if (renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot promise it: look first.
  struct stat info {};
  if (fstatat(dirFd, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(dirFd, from.c_str(), dirFd, to.c_str()) == 0 ? 0 : errno;
}

// Puts the new file in place of the old one: over it, or, with `toTrash`, after moving it to the
// trash, and back from there when the new one cannot follow.
Status putInPlace(int dirFd, const std::string& temporary, const std::string& target,
                  const struct stat& old, const MoveToTrash& toTrash) {
  const std::string name = lastElement(target);
  if (!toTrash) {
    if (renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) != 0) return systemFailure(errno);
    return okStatus();
  }
  Expected<platform::TrashedFile> trashed = toTrash(target, identityOf(old));
  if (!trashed) return trashed.failure();
  const int error = renameWithoutReplacing(dirFd, temporary, name);
  if (error == 0) return okStatus();
  if (Status back = platform::putBackFromTrash(*trashed, target); !back) {
    return fail(osErrorText(error) + _("；原文件仍在回收站中"));
  }
  return systemFailure(error);
}

// The loaded file `path` finally names, checked to be still that file and within `within`, and
// its folder held open from the check to the rename, so that a folder swapped in meanwhile is
// not written.
struct CheckedSource {
  std::string target;
  std::string name;
  Descriptor folder;
  struct stat old {};
};

Status checkSource(const std::string& path, const FileVersion& loaded, std::string_view within,
                   CheckedSource& out) {
  if (path.find('\0') != std::string::npos) return systemFailure(EINVAL);
  Expected<std::string> target = resolveTarget(path);
  if (!target) return target.failure();
  if (!within.empty() && !liesWithin(*target, within)) return fail(_(kOutsideDroppedFolder));
  out.target = *target;
  out.name = lastElement(*target);
  out.folder.fd = open(parentFolder(*target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (out.folder.fd < 0) return systemFailure(errno);
  Expected<struct stat> old = checkStillLoaded(out.folder.fd, out.name, loaded);
  if (!old) return old.failure();
  out.old = *old;
  return okStatus();
}

// `name` without its last extension.
std::string stemOf(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

mode_t modeOfReplacement(const struct stat& old, uid_t owner, gid_t group) {
  mode_t mode = old.st_mode & 07777;
  // A set-id program that changes hands would run as its new owner.
  if (owner != old.st_uid || group != old.st_gid) mode &= ~mode_t{S_ISUID | S_ISGID};
  return mode;
}

Expected<FileVersion> replaceFileContent(const std::string& path, const FileVersion& loaded,
                                         std::string_view within, ByteView content,
                                         const MoveToTrash& toTrash) {
  CheckedSource source;
  if (Status checked = checkSource(path, loaded, within, source); !checked) {
    return checked.failure();
  }
  const std::string& name = source.name;
  const Descriptor& folder = source.folder;
  if (Status writable = checkWritable(folder.fd, name); !writable) return writable.failure();

  std::string temporary;
  Expected<int> created = createTemporary(folder.fd, temporary);
  if (!created) return created.failure();
  Descriptor file{*created};
  Status filled = fillTemporary(file.fd, content, source.old);
  // Looked at again just before the rename: the name may have changed while the bytes went out.
  if (filled) {
    if (auto still = checkStillLoaded(folder.fd, name, loaded); !still) {
      filled = still.failure();
    } else {
      filled = putInPlace(folder.fd, temporary, source.target, *still, toTrash);
    }
  }
  if (!filled) {
    unlinkat(folder.fd, temporary.c_str(), 0);
    return filled.failure();
  }
  // Makes the rename itself durable; a failure here no longer risks the content.
  fsync(folder.fd);
  // Taken after the rename, which sets the change time on some file systems.
  struct stat written {};
  if (fstat(file.fd, &written) != 0) return systemFailure(errno);
  return versionOf(written);
}

Expected<WrittenBeside> writeBeside(const std::string& path, const FileVersion& loaded,
                                    std::string_view within, std::string_view extension,
                                    ByteView content, const MoveToTrash& toTrash) {
  if (extension.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    return systemFailure(EINVAL);
  }
  CheckedSource source;
  if (Status checked = checkSource(path, loaded, within, source); !checked) {
    return checked.failure();
  }
  const int dirFd = source.folder.fd;
  std::string temporary;
  Expected<int> created = createTemporary(dirFd, temporary);
  if (!created) return created.failure();
  Descriptor file{*created};
  const auto dropTemporary = [&](const Failure& failure) {
    unlinkat(dirFd, temporary.c_str(), 0);
    return failure;
  };
  if (Status filled = fillTemporary(file.fd, content, source.old); !filled) {
    return dropTemporary(filled.failure());
  }
  // Looked at again: the original may have changed while the bytes went out, and it is what
  // the trash takes below.
  Expected<struct stat> still = checkStillLoaded(dirFd, source.name, loaded);
  if (!still) return dropTemporary(still.failure());

  const std::string wanted = stemOf(source.name) + "." + std::string(extension);
  std::string taken;
  for (unsigned long long n = 0; taken.empty(); ++n) {
    const std::string candidate = numberedName(wanted, n);
    const int error = renameWithoutReplacing(dirFd, temporary, candidate);
    if (error == EEXIST) continue;
    if (error != 0) return dropTemporary(systemFailure(error));
    taken = candidate;
  }
  if (toTrash) {
    Expected<platform::TrashedFile> trashed = toTrash(source.target, identityOf(*still));
    if (!trashed) {
      unlinkat(dirFd, taken.c_str(), 0);
      return trashed.failure();
    }
  }
  // Makes the rename durable; a failure here no longer risks the content.
  fsync(dirFd);
  struct stat written {};
  if (fstat(file.fd, &written) != 0) return systemFailure(errno);
  return WrittenBeside{joinPath(parentFolder(source.target), taken), versionOf(written)};
}

}  // namespace mqdz::files
