#include "platform/trash.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string_view>
#include <vector>

#include "base/os_error.h"
#include "base/read_file.h"
#include "base/translate.h"

namespace mqdz::platform {
namespace {

constexpr std::string_view kInfoSuffix = ".trashinfo";
// A record is a few lines; anything longer is not one GIO wrote.
constexpr std::uint64_t kMaxInfoBytes = 64 << 10;

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string below(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The top folder of the file system `path` lies on: the highest folder above it still on
// `device`, as GIO finds it.
std::string topFolderOf(const std::string& path, dev_t device) {
  std::string current = parentOf(path);
  while (current != "/") {
    const std::string parent = parentOf(current);
    struct stat info {};
    if (stat(parent.c_str(), &info) != 0 || info.st_dev != device) break;
    current = parent;
  }
  return current;
}

// The device of `path`, or of the nearest folder above it that exists.
std::optional<dev_t> deviceOfNearest(std::string path) {
  for (;;) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return info.st_dev;
    if (path == "/" || path == ".") return std::nullopt;
    path = parentOf(path);
  }
}

// GIO puts a file of the home folder's file system into the home trash, renaming it there; a
// home trash on another file system could only take a copy.
bool homeTrashElsewhere(dev_t device) {
  struct stat home {};
  if (stat(g_get_home_dir(), &home) != 0 || home.st_dev != device) return false;
  const auto trashDevice = deviceOfNearest(std::string(g_get_user_data_dir()) + "/Trash/files");
  return trashDevice && *trashDevice != device;
}

// A trash folder, and the folder the relative paths of its records start from.
struct TrashFolder {
  std::string folder;
  std::string base;
};

std::vector<TrashFolder> trashFoldersFor(const std::string& path, dev_t device) {
  const std::string uid = std::to_string(geteuid());
  const std::string data = g_get_user_data_dir();
  const std::string top = topFolderOf(path, device);
  return {{data + "/Trash", data},
          {below(top, ".Trash/" + uid), top},
          {below(top, ".Trash-" + uid), top}};
}

// The original path a record names (its Path key, %-escaped, relative ones below `base`);
// "" when it names none.
std::string recordedPath(const std::string& info, const std::string& base) {
  auto bytes = readRegularFile(info, kMaxInfoBytes);
  if (!bytes) return "";
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  bool inGroup = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.starts_with('[')) {
      inGroup = line == "[Trash Info]";
    } else if (inGroup && line.starts_with("Path=")) {
      const std::string escaped(line.substr(5));
      g_autofree char* unescaped = g_uri_unescape_string(escaped.c_str(), nullptr);
      if (unescaped == nullptr) return "";
      const std::string recorded = unescaped;
      return recorded.starts_with('/') ? recorded : below(base, recorded);
    }
  }
  return "";
}

// The entry of `trash` that is `file` and was trashed from `path`.
std::optional<TrashedFile> findTrashed(const TrashFolder& trash, const std::string& path,
                                       const FileIdentity& file) {
  const std::string infoFolder = trash.folder + "/info";
  DIR* dir = opendir(infoFolder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<TrashedFile> found;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() <= kInfoSuffix.size() || !name.ends_with(kInfoSuffix)) continue;
    const std::string stem(name.substr(0, name.size() - kInfoSuffix.size()));
    // The inode settles it at the cost of one lstat; only a match has its record read.
    const std::string trashed = trash.folder + "/files/" + stem;
    struct stat info {};
    if (lstat(trashed.c_str(), &info) != 0 || identityOf(info) != file) continue;
    const std::string record = infoFolder + "/" + std::string(name);
    if (recordedPath(record, trash.base) != path) continue;
    found = TrashedFile{trashed, record};
    break;
  }
  closedir(dir);
  return found;
}

// Renames only while nothing is at `to`.
int renameWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot promise it: look first.
  struct stat info {};
  if (lstat(to.c_str(), &info) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

Expected<TrashedFile> moveToTrash(const std::string& path, const FileIdentity& file) {
  if (homeTrashElsewhere(file.device)) return fail(_(kTrashNotSupported));
  g_autoptr(GFile) target = g_file_new_for_path(path.c_str());
  g_autoptr(GError) error = nullptr;
  if (!g_file_trash(target, nullptr, &error)) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED)) {
      return fail(_(kTrashNotSupported));
    }
    return fail(std::string(_("移到回收站失败: ")) + error->message);
  }
  for (const TrashFolder& trash : trashFoldersFor(path, file.device)) {
    if (auto found = findTrashed(trash, path, file)) return *found;
  }
  return fail(_(kTrashedFileNotFound));
}

Status putBackFromTrash(const TrashedFile& trashed, const std::string& path) {
  if (const int error = renameWithoutReplacing(trashed.file, path)) return fail(osErrorText(error));
  unlink(trashed.info.c_str());
  return okStatus();
}

}  // namespace mqdz::platform
