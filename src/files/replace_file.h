#pragma once

#include <string>

#include "base/bytes.h"
#include "base/expected.h"

namespace mqdz::files {

// Gives the file at `path` the new content so that it is either all old or all new: the bytes
// go to a temporary file in the same folder, which is flushed to disk, given the old file's
// mode (and owner, where allowed) and renamed over it. A link is followed, so the file it
// names is replaced and the link stays. A file that no longer exists is created with mode
// 0644. A file that may not be written (read-only for this user, a folder, not a regular
// file) is refused before anything is written. On failure the old file is untouched and the
// temporary file is gone; the failure is the system's text. Any thread; blocks on the disk.
Status replaceFileContent(const std::string& path, ByteView content);

}  // namespace mqdz::files
