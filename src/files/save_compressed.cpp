#include "files/save_compressed.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/os_error.h"
#include "base/write_all.h"
#include "files/download_dir.h"
#include "files/path_text.h"
#include "files/save_names.h"

namespace mqdz::files {
namespace {

// Writes content as a new file at the first free numbered alternative of name. Links count as
// taken and are never followed, and the file is created exclusively, so an existing entry is
// never written through or truncated, even when it appears during the search.
Expected<std::string> writeAtFreeName(const std::string& folder, const std::string& name,
                                      const Bytes& content) {
  if (name.find('\0') != std::string::npos) return fail(osErrorText(EINVAL));
  for (unsigned long long n = 0;; ++n) {
    const std::string path = joinPath(folder, numberedName(name, n));
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) continue;
    const int error = createAndWrite(path, content);
    if (error == EEXIST) continue;
    if (error != 0) return fail(osErrorText(error));
    return path;
  }
}

}  // namespace

Expected<std::vector<std::string>> saveCompressedImages(const std::vector<CompressedFile>& files,
                                                        const std::string& workingDir,
                                                        const RevealFn& reveal) {
  const std::string folder = joinPath(workingDir, kDownloadFolderName);
  if (Status made = makeFolders(folder); !made) return fail("创建保存目录失败: " + made.error());
  std::vector<std::string> saved;
  for (const CompressedFile& file : files) {
    const std::string name = saveName(file.filename);
    Expected<std::string> path = writeAtFreeName(folder, name, file.content);
    if (!path) return fail("保存文件失败 (" + name + "): " + path.error());
    saved.push_back(std::move(*path));
  }
  if (!saved.empty() && reveal) reveal(saved.front());
  return saved;
}

}  // namespace mqdz::files
