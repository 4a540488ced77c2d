#pragma once

#include <string>

#include "base/bytes.h"
#include "base/expected.h"
#include "base/file_identity.h"

namespace mqdz::files {

// Why a path is not written: it no longer names the file that was loaded from it.
inline constexpr const char* kNotTheLoadedFile = "文件在载入后已被移动、删除或替换";

// Gives the file that `path` names the new content, but only while it is still the very file
// `loaded` (a link followed to it is fine; the link stays). Anything else at the path (another
// file, a link to another file, a folder, nothing) fails with kNotTheLoadedFile and nothing is
// written. The content is all old or all new: the bytes go to a temporary file in the same
// folder, which is flushed to disk, given the old file's mode (and owner, where allowed) and
// renamed over it, the folder held open from the check to the rename. A file that may not be
// written (read-only for this user) is refused before anything is written. On failure the old
// file is untouched and the temporary file is gone; other failures are the system's text.
// Answers the new file, which the path names from then on. Any thread; blocks on the disk.
Expected<FileIdentity> replaceFileContent(const std::string& path, FileIdentity loaded,
                                          ByteView content);

}  // namespace mqdz::files
