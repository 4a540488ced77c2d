#include "files/save_overwrite.h"

#include "base/translate.h"
#include "files/path_text.h"
#include "files/replace_file.h"

namespace mqdz::files {

Expected<std::vector<std::string>> saveOverwriteImages(const std::vector<OverwriteFile>& files,
                                                       HandedOutPaths& handedOut,
                                                       const MoveToTrash& toTrash) {
  std::vector<std::string> written;
  for (const OverwriteFile& file : files) {
    const std::string& path = file.path;
    // Blanks alone name nothing handed out; blanks around a name are part of it.
    if (path.find_first_not_of(" \t\n\r\f\v") == std::string::npos) continue;
    if (file.content.empty()) continue;
    const auto failure = [&](const std::string& inner) {
      return fail(fillIn(_("覆盖文件失败 (%1): %2"), {lastElement(path), inner}));
    };
    const std::optional<HandedOutFile> loaded = handedOut.find(path);
    if (!loaded) return failure(_(kPathNotLoaded));
    Expected<FileVersion> replaced =
        replaceFileContent(path, loaded->version, loaded->root, file.content, toTrash);
    if (!replaced) return failure(replaced.error());
    HandedOutFile writtenAs = *loaded;
    writtenAs.version = *replaced;
    handedOut.remember(path, std::move(writtenAs));
    written.push_back(path);
  }
  return written;
}

}  // namespace mqdz::files
