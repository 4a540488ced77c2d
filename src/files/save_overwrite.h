#pragma once

#include <string>
#include <vector>

#include "base/expected.h"
#include "files/handed_out_paths.h"
#include "files/records.h"
#include "files/replace_file.h"

namespace mqdz::files {

// Writes each result over the file it was loaded from, in input order, with
// replaceFileContent. Entries whose path is blank or whose content is empty are skipped.
// Paths are otherwise taken as they are, since a name may begin or end with a blank. Only paths in
// `handedOut` are written (else kPathNotLoaded), only while they still name the version they were
// loaded as (or last written as), and a link from a dropped folder only to a file inside it; a path
// written is remembered with its new version. With `toTrash`, each original goes to the trash
// before its result takes its place. A result whose filename has another extension than its
// path (compared without case) is written beside it instead, with writeBeside: the original
// stays, or goes to the trash with `toTrash`, and the new path is handed out in its place with
// the version written and the original's folders. Answers the paths written, one per file
// written, in input order: the new one for a file written beside.
// Stops at the first failure with "覆盖文件失败 (<name>): " and the reason;
// files written before stay written, the failing one and the rest are untouched.
// Runs on the calling thread (not the GTK main thread: it blocks on the disk); the caller
// owns `handedOut`.
Expected<std::vector<std::string>> saveOverwriteImages(const std::vector<OverwriteFile>& files,
                                                       HandedOutPaths& handedOut,
                                                       const MoveToTrash& toTrash = nullptr);

}  // namespace mqdz::files
