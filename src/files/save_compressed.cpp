#include "files/save_compressed.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/os_error.h"
#include "base/translate.h"
#include "base/write_all.h"
#include "files/download_dir.h"
#include "files/kept_folders.h"
#include "files/path_text.h"
#include "files/save_names.h"

namespace mqdz::files {
namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// Writes content as a new file `name` in the open folder; like createAndWrite, never follows or
// replaces an entry already there. Returns 0 or the error number.
int createAndWriteAt(int dirFd, const std::string& name, ByteView content) {
  const int fd =
      openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int error = writeFully(fd, content);
  fchmod(fd, 0644);
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) unlinkat(dirFd, name.c_str(), 0);
  return error;
}

// Writes content as a new file at the first free numbered alternative of name in the open
// folder. Links count as taken and are never followed, and the file is created exclusively, so
// an existing entry is never written through or truncated, even when it appears during the
// search. Answers the name taken.
Expected<std::string> writeAtFreeName(int dirFd, const std::string& name, const Bytes& content) {
  if (name.find('\0') != std::string::npos) return fail(osErrorText(EINVAL));
  for (unsigned long long n = 0;; ++n) {
    const std::string candidate = numberedName(name, n);
    struct stat info {};
    if (fstatat(dirFd, candidate.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) continue;
    const int error = createAndWriteAt(dirFd, candidate, content);
    if (error == EEXIST) continue;
    if (error != 0) return fail(osErrorText(error));
    return candidate;
  }
}

// Opens the folder `relative` names below the open folder `base`, making each missing one on
// the way (0755), without following a link. Fails with "<path>: <system text>" for the first
// folder that cannot be made or opened; `shownBase` is the path `base` stands for.
Expected<int> openFolderBelow(int base, const std::string& shownBase, std::string_view relative) {
  // Only plain names, so that nothing climbs out of the folder.
  if (!relative.empty() && !isPlainRelativeFolder(relative)) {
    return fail(joinPath(shownBase, relative) + ": " + osErrorText(EINVAL));
  }
  Descriptor current{dup(base)};
  if (current.fd < 0) return fail(shownBase + ": " + osErrorText(errno));
  std::string shown = shownBase;
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    const std::string name(relative.substr(0, slash));
    relative = slash == std::string_view::npos ? "" : relative.substr(slash + 1);
    shown = joinPath(shown, name);
    if (mkdirat(current.fd, name.c_str(), 0755) == 0) {
      // Exactly 0755, whatever the umask.
      fchmodat(current.fd, name.c_str(), 0755, 0);
    } else if (errno != EEXIST) {
      return fail(shown + ": " + osErrorText(errno));
    }
    const int next =
        openat(current.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return fail(shown + ": " + osErrorText(errno == ELOOP ? ENOTDIR : errno));
    close(current.fd);
    current.fd = next;
  }
  const int fd = current.fd;
  current.fd = -1;
  return fd;
}

}  // namespace

Expected<std::vector<std::string>> saveCompressedImages(const std::vector<CompressedFile>& files,
                                                        const std::string& folder,
                                                        const RevealFn& reveal) {
  const auto cannotMake = [](const std::string& reason) {
    return fail(_("创建保存目录失败: ") + reason);
  };
  if (Status made = makeFolders(folder); !made) return cannotMake(made.error());
  Descriptor top{open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (top.fd < 0) return cannotMake(folder + ": " + osErrorText(errno));
  std::vector<std::string> saved;
  for (const CompressedFile& file : files) {
    const std::string name = saveName(file.filename);
    const auto failure = [&](const std::string& reason) {
      return fail(fillIn(_("保存文件失败 (%1): %2"), {name, reason}));
    };
    Expected<int> below = openFolderBelow(top.fd, folder, file.relativeFolder);
    if (!below) return failure(below.error());
    Descriptor into{*below};
    Expected<std::string> taken = writeAtFreeName(into.fd, name, file.content);
    if (!taken) return failure(taken.error());
    saved.push_back(joinPath(outputFolderFor(folder, file.relativeFolder), *taken));
  }
  if (!saved.empty() && reveal) reveal(saved.front());
  return saved;
}

}  // namespace mqdz::files
