#include "update/install.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/os_files.h"
#include "base/text.h"
#include "platform/platform.h"
#include "update/clean_path.h"
#include "update/extract_zip.h"
#include "update/file_copy.h"
#include "update/start_program.h"

namespace mqdz::update {

namespace {

constexpr const char* kWrongPackage = "更新包格式不正确，预期 mqdz 程序文件或 .AppImage 文件";

std::string baseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Expected<std::string> runningExecutable() {
  const char* appImage = std::getenv("APPIMAGE");
  if (appImage != nullptr && *appImage != '\0') return std::string(appImage);
  return platform::executablePath();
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
  if (!path) return fail("获取程序路径失败: " + path.error());
  if (path->front() == '/') return cleanPath(*path);
  std::vector<char> cwd(4096);
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    return fail("解析程序路径失败: " + osErrorText("getcwd", "", errno));
  }
  return cleanPath(std::string(cwd.data()) + "/" + *path);
}

Expected<std::string> findPackageExecutable(const std::string& folder) {
  std::string found;
  findIn(folder, found);
  if (found.empty()) return fail("ZIP 包中未找到可执行文件");
  return found;
}

Status applyUpdate(const std::string& package, const std::string& updateFolder) {
  auto program = programPath();
  if (!program) return program.failure();

  std::string candidate = package;
  if (endsWithIgnoringCase(package, ".zip")) {
    std::string extracted = updateFolder + "/extracted";
    if (auto made = makeDirs(extracted, 0755); !made) {
      return fail("创建解压目录失败: " + made.error());
    }
    if (auto unpacked = extractZip(package, extracted); !unpacked) {
      return fail("解压失败: " + unpacked.error());
    }
    auto found = findPackageExecutable(extracted);
    if (!found) return found.failure();
    candidate = *found;
  }
  if (!isProgramFileName(baseName(candidate))) return fail(kWrongPackage);

  std::string staged = updateFolder + "/new_version";
  if (auto copied = copyFile(candidate, staged, 0755); !copied) {
    return fail("复制新版本文件失败: " + copied.error());
  }
  std::string backup = *program + ".bak";
  if (::rename(program->c_str(), backup.c_str()) != 0) {
    return fail("重命名当前程序失败: " + renameError(*program, backup, errno));
  }
  if (auto copied = copyFile(staged, *program, 0755); !copied) {
    (void)::rename(backup.c_str(), program->c_str());
    return fail("复制新版本失败: " + copied.error());
  }
  std::string folder = program->substr(0, program->find_last_of('/'));
  if (auto started = startProgram(*program, folder.empty() ? "/" : folder); !started) {
    (void)::unlink(program->c_str());
    (void)::rename(backup.c_str(), program->c_str());
    return fail("启动新版本失败: " + started.error());
  }
  return okStatus();
}

void cleanupUpdateBackup() {
  auto program = programPath();
  if (!program) return;
  (void)::unlink((*program + ".bak").c_str());
}

}  // namespace mqdz::update
