#pragma once

#include <string>
#include <string_view>

#include "base/expected.h"
#include "base/translate.h"

namespace mqdz::files {

// The folder results are saved into, below the working directory, by the window and by
// "mqdz compress" without -o.
inline constexpr const char* kDownloadFolderName = "图片压缩-下载";

// The process's current working directory, or "." when it cannot be determined. Any thread.
std::string workingDirOrDot();

// Where the window saves results: `exportFolder` when the user chose one, else the download
// folder below `workingDir`. Pure.
std::string saveFolder(std::string_view exportFolder, std::string_view workingDir);

// Creates `path` and any missing parents (mode 0755 each). An existing folder, or a link to
// one, is fine. Fails with "<path>: <system text>" naming the folder that could not be made.
// Any thread.
Status makeFolders(const std::string& path);

}  // namespace mqdz::files
