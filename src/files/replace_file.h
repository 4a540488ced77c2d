#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/expected.h"
#include "base/file_identity.h"
#include "base/translate.h"
#include "platform/trash.h"

namespace mqdz::files {

// Why a path is not written: it no longer names the file that was loaded from it.
inline constexpr const char* kNotTheLoadedFile = N_("文件在载入后已被移动、删除、替换或修改");
// Why a link found in a dropped folder is not written through: it leads out of that folder.
inline constexpr const char* kOutsideDroppedFolder = N_("链接指向拖入的文件夹之外，未覆盖");

// Moves the file being replaced to the desktop trash: platform::moveToTrash, which the
// overwrite calls on its own thread once its checks have passed.
using MoveToTrash = std::function<Expected<platform::TrashedFile>(const std::string& path,
                                                                  const FileIdentity& file)>;

// The mode a file written in place of `old` gets once it belongs to `owner` and `group`: the
// old one, without set-user-id and set-group-id when the owner changed. Pure.
mode_t modeOfReplacement(const struct stat& old, uid_t owner, gid_t group);

// Gives the file that `path` names the new content, but only while it is still the very file
// `loaded`, unchanged (a link followed to it is fine; the link stays). Anything else at the path
// (another file, even one given the old inode, the file written since, a link to another file,
// a folder, nothing) fails with kNotTheLoadedFile and nothing is written. With `within` (a
// resolved folder) given, a path that resolves outside it fails with kOutsideDroppedFolder. The
// content is all old or all new: the bytes go to a temporary file in the same folder, which is
// flushed to disk, given the old file's mode (and owner, where allowed) and renamed over it, the
// folder held open from the check to the rename. A file that may not be written (read-only for this
// user) is refused before anything is written. On failure the old file is untouched and the
// temporary file is gone; other failures are the system's text. Answers the new file's version,
// which the path names from then on.
// With `toTrash`, the old file is not replaced but moved to the trash after the second check,
// and the new file is renamed into its free place; should that rename fail, the old file is put
// back from the trash. Where the trash cannot take the old file (platform::kTrashNotSupported
// among others), nothing is written.
// Any thread; blocks on the disk.
Expected<FileVersion> replaceFileContent(const std::string& path, const FileVersion& loaded,
                                         std::string_view within, ByteView content,
                                         const MoveToTrash& toTrash = nullptr);

// A result in another format, written beside the file it came from.
struct WrittenBeside {
  std::string path;
  FileVersion version;
};

// Writes `content` as a new file beside the file `path` names (links followed), named like it
// with `extension` (without the dot) in place of its own, or the first free numbered alternative
// ("%s(%d)%s"); nothing already there is replaced or written through. The same checks as
// replaceFileContent come first, and fail the same way: only while `path` still names `loaded`,
// unchanged, and lies within `within`. The bytes go to a temporary file in that folder, flushed
// to disk with the loaded file's mode (and owner, where allowed), which is then renamed to the
// free name without replacing anything. With `toTrash`, the loaded file goes to the trash
// afterwards; should the trash refuse it, the new file is removed again and nothing has changed.
// Answers the new file's path and version. Any thread; blocks on the disk.
Expected<WrittenBeside> writeBeside(const std::string& path, const FileVersion& loaded,
                                    std::string_view within, std::string_view extension,
                                    ByteView content, const MoveToTrash& toTrash = nullptr);

}  // namespace mqdz::files
