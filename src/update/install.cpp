#include "update/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/os_files.h"
#include "base/text.h"
#include "base/translate.h"
#include "platform/platform.h"
#include "update/clean_path.h"
#include "update/extract_zip.h"
#include "update/file_copy.h"
#include "update/start_program.h"

namespace mqdz::update {

namespace {

constexpr const char* kWrongPackage = N_("更新包格式不正确，预期 mqdz 程序文件或 .AppImage 文件");

std::string baseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string realPath(const std::string& path) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(path, error);
  return error ? std::string() : canonical.string();
}

// The AppImage runtime runs the program from the image mounted at $APPDIR and names the image
// in $APPIMAGE. Anyone else may set $APPIMAGE too, so it names what to replace only when this
// process really runs from inside $APPDIR.
Expected<std::string> runningExecutable() {
  auto running = platform::executablePath();
  const char* appImage = std::getenv("APPIMAGE");
  const char* appDir = std::getenv("APPDIR");
  if (!running || appImage == nullptr || *appImage == '\0' || appDir == nullptr ||
      *appDir == '\0') {
    return running;
  }
  const std::string inside = realPath(appDir);
  const std::string file = realPath(*running);
  if (inside.empty() || file.empty() || inside == "/" || !file.starts_with(inside + "/")) {
    return running;
  }
  return std::string(appImage);
}

// Backs the program up as a second name of the same file: the program's own name never goes
// missing. A file system without hard links (a FAT stick holding a portable copy) gets a copy.
Status linkBackup(const std::string& program, const std::string& backup) {
  if (::unlink(backup.c_str()) != 0 && errno != ENOENT) {
    return fail(osErrorText("unlink", backup, errno));
  }
  if (::link(program.c_str(), backup.c_str()) == 0) return okStatus();
  const int error = errno;
  if (error != EPERM && error != EOPNOTSUPP && error != EMLINK) {
    return fail(osErrorText("link", program + " " + backup, error));
  }
  if (auto copied = copyToNewFileSynced(program, backup, 0755); !copied) {
    (void)::unlink(backup.c_str());
    return copied;
  }
  return okStatus();
}

// Makes a rename in folder survive a crash; a failure only weakens that, so it is ignored.
void syncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// Stops at the first entry that cannot be read, like a walk that gives up on an error.
bool findIn(const std::filesystem::path& folder, std::string& found) {
  std::error_code error;
  std::vector<std::filesystem::directory_entry> entries;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    entries.push_back(*it);
  }
  if (error) return true;
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.path().filename().native() < b.path().filename().native();
  });
  for (const auto& entry : entries) {
    bool isFolder = entry.is_directory(error) && !entry.is_symlink(error);
    if (error) return true;
    if (isFolder) {
      if (findIn(entry.path(), found)) return true;
    } else if (isProgramFileName(entry.path().filename().native())) {
      found = entry.path().native();
      return true;
    }
  }
  return false;
}

std::string renameError(const std::string& from, const std::string& to, int error) {
  return osErrorText("rename", from + " " + to, error);
}

}  // namespace

bool isProgramFileName(const std::string& name) {
  return name == "mqdz" || endsWithIgnoringCase(name, ".AppImage");
}

Expected<std::string> programPath() {
  auto path = runningExecutable();
  if (!path) return fail(_("获取程序路径失败: ") + path.error());
  if (path->front() == '/') return cleanPath(*path);
  std::vector<char> cwd(4096);
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    return fail(_("解析程序路径失败: ") + osErrorText("getcwd", "", errno));
  }
  return cleanPath(std::string(cwd.data()) + "/" + *path);
}

Expected<std::string> findPackageExecutable(const std::string& folder) {
  std::string found;
  findIn(folder, found);
  if (found.empty()) return fail(_("ZIP 包中未找到可执行文件"));
  return found;
}

Status applyUpdate(const std::string& package, const std::string& updateFolder,
                   std::uint64_t maxUnpackedBytes) {
  auto program = programPath();
  if (!program) return program.failure();

  std::string candidate = package;
  if (endsWithIgnoringCase(package, ".zip")) {
    std::string extracted = updateFolder + "/extracted";
    if (auto made = makeDirs(extracted, 0755); !made) {
      return fail(_("创建解压目录失败: ") + made.error());
    }
    if (auto unpacked = extractZip(package, extracted, maxUnpackedBytes); !unpacked) {
      return fail(_("解压失败: ") + unpacked.error());
    }
    auto found = findPackageExecutable(extracted);
    if (!found) return found.failure();
    candidate = *found;
  }
  if (!isProgramFileName(baseName(candidate))) return fail(_(kWrongPackage));

  const std::string backup = *program + ".bak";
  const std::string staged = stagedPath(*program);
  std::string folder = program->substr(0, program->find_last_of('/'));
  if (folder.empty()) folder = "/";
  if (auto backedUp = linkBackup(*program, backup); !backedUp) {
    return fail(_("重命名当前程序失败: ") + backedUp.error());
  }
  // From here on the program's name holds a whole program at every moment: the old one until
  // the rename, the new one after it.
  auto undo = [&] {
    (void)::unlink(staged.c_str());
    (void)::unlink(backup.c_str());
  };
  (void)::unlink(staged.c_str());
  if (auto copied = copyToNewFileSynced(candidate, staged, 0755); !copied) {
    undo();
    return fail(_("复制新版本失败: ") + copied.error());
  }
  if (::rename(staged.c_str(), program->c_str()) != 0) {
    const int error = errno;
    undo();
    return fail(_("复制新版本失败: ") + renameError(staged, *program, error));
  }
  syncFolder(folder);
  if (auto started = startProgram(*program, folder); !started) {
    // One rename puts the old program back and removes the backup's name.
    (void)::rename(backup.c_str(), program->c_str());
    syncFolder(folder);
    return fail(_("启动新版本失败: ") + started.error());
  }
  return okStatus();
}

std::string stagedPath(const std::string& program) {
  return program + ".new";
}

void cleanupUpdateBackup() {
  auto program = programPath();
  if (!program) return;
  (void)::unlink((*program + ".bak").c_str());
  (void)::unlink(stagedPath(*program).c_str());
}

}  // namespace mqdz::update
