#include "files/save_overwrite.h"

#include "base/text.h"
#include "files/path_text.h"
#include "files/replace_file.h"

namespace mqdz::files {

Expected<std::vector<std::string>> saveOverwriteImages(const std::vector<OverwriteFile>& files,
                                                       HandedOutPaths& handedOut) {
  std::vector<std::string> written;
  for (const OverwriteFile& file : files) {
    const std::string path(trimSpace(file.path));
    if (path.empty() || file.content.empty()) continue;
    const auto failure = [&](const std::string& inner) {
      return fail("覆盖文件失败 (" + lastElement(path) + "): " + inner);
    };
    const std::optional<FileIdentity> loaded = handedOut.find(path);
    if (!loaded) return failure("不是本程序载入的文件");
    Expected<FileIdentity> replaced = replaceFileContent(path, *loaded, file.content);
    if (!replaced) return failure(replaced.error());
    handedOut.remember(path, *replaced);
    written.push_back(path);
  }
  return written;
}

}  // namespace mqdz::files
