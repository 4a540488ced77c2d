#pragma once

// Putting a downloaded and verified package in the place of the running program. The program is
// one file carrying every role (window, command line, engine), so replacing it updates them all.
// The package is a ZIP holding that file, or the file itself: named "mqdz" as the project's own
// update package has it, or ending in ".AppImage" for an AppImage build.

#include <cstdint>
#include <string>

#include "base/expected.h"
#include "update/extract_zip.h"

namespace mqdz::update {

// $APPIMAGE when set and this process runs from a file inside $APPDIR (as the AppImage runtime
// starts it), else the running executable, made absolute. Fails with "获取程序路径失败: …" or
// "解析程序路径失败: …". Reads the environment; any thread.
Expected<std::string> programPath();

// Whether a file of this name (no folder) is a program file an update installs: exactly "mqdz",
// or ending in ".AppImage" in any letter case.
bool isProgramFileName(const std::string& name);

// The first file with a program file's name (isProgramFileName) in a depth-first walk of
// folder, each folder's entries in byte order of their names. Fails with
// "ZIP 包中未找到可执行文件". Any thread.
Expected<std::string> findPackageExecutable(const std::string& folder);

// Call only after verifyFileSHA256 and checkManifestFits accepted package: nothing here checks
// them again. Installs package (inside updateFolder, the run's temporary folder): unpacks a ZIP
// into updateFolder/extracted (at most maxUnpackedBytes), makes "<program>.bak" a second name
// of the running program (a hard link, a copy where links are not supported), writes the new
// program as "<program>.new" beside it (mode 0755, flushed to disk) and renames it over the
// program, then starts it with the program's folder as working directory. The program's name
// holds a whole program throughout, and every failure leaves the old one there with no backup
// beside it. Texts: "解压失败: …", "ZIP 包中未找到可执行文件", "更新包格式不正确，预期 mqdz
// 程序文件或 .AppImage 文件", "重命名当前程序失败: …" (the backup), "复制新版本失败: …",
// "启动新版本失败: …". The update thread.
Status applyUpdate(const std::string& package, const std::string& updateFolder,
                   std::uint64_t maxUnpackedBytes = kMaxUnpackedBytes);

// Where the new program is written before it is renamed over program.
std::string stagedPath(const std::string& program);

// Deletes "<program>.bak" left by an earlier update, and "<program>.new" left by one that was
// interrupted; every failure is ignored, so a backup
// still in use is tried again at the next start. Start-up thread.
void cleanupUpdateBackup();

}  // namespace mqdz::update
