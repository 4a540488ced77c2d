#pragma once

#include <string>

#include "base/expected.h"
#include "base/file_identity.h"
#include "base/translate.h"

namespace mqdz::platform {

// Why a file that should go to the trash first is not written over.
inline constexpr const char* kTrashNotSupported = N_("此位置不支持回收站，未写入");
// The trash took a file, but not the one that was checked: it stays there for the user.
inline constexpr const char* kTrashedFileNotFound = N_("回收站中找不到移入的原文件，未写入");

// Where a file went in the trash: its entry below files/ and its record below info/.
struct TrashedFile {
  std::string file;
  std::string info;

  bool operator==(const TrashedFile&) const = default;
};

// Moves the file at `path` (absolute, without links) to the desktop trash, the way the file
// manager does (GIO), and finds it there: in the trash folder of its file system (the
// freedesktop rules: $XDG_DATA_HOME/Trash for the file system of the home folder,
// $topdir/.Trash/$uid or $topdir/.Trash-$uid on others) the record whose Path is `path` and whose
// entry is `file` (same device and inode). Where the desktop has no trash for the file, or its
// trash lies on another file system so that the file would be copied instead of moved, fails
// with kTrashNotSupported and moves nothing; when the entry found is not `file`, fails with
// kTrashedFileNotFound; other failures are "移到回收站失败: " and GIO's text.
// Any thread; blocks on the disk. GIO reads $HOME and $XDG_DATA_HOME once per process.
Expected<TrashedFile> moveToTrash(const std::string& path, const FileIdentity& file);

// Puts a trashed file back at `path`, only while nothing else is there, and removes its record,
// so that it is as if it had never been trashed. Fails with the system's text; the file then
// stays in the trash. Any thread.
Status putBackFromTrash(const TrashedFile& trashed, const std::string& path);

}  // namespace mqdz::platform
