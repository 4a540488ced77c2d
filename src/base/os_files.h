#pragma once

// Thin wrappers over POSIX file calls that report failures as texts of the form
// "<operation> <path>: <system message>". Any thread; no shared state.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/expected.h"
#include "base/os_error.h"

namespace mqdz {

// Creates path and any missing parents with mode (before the umask); an existing folder is fine.
Status makeDirs(const std::string& path, mode_t mode);

struct FileContent {
  bool missing = false;  // the file does not exist; content is empty then
  std::string content;
};

// Reads a whole file. A missing file (or a missing folder on its way, or a file in place of one)
// is not a failure: it is reported in the result.
Expected<FileContent> readWholeFile(const std::string& path);

// Writes data over path in place (created with mode when missing, truncated otherwise).
Status writeWholeFile(const std::string& path, std::string_view data, mode_t mode);

// Deletes a folder with all its content. Failures are ignored: used only for clean-up.
void removeTree(const std::string& path);

}  // namespace mqdz
