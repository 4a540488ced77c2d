/*
 * Saves each result in one pass over the input: look up the path in handedOut, write with the
 * version found there, then remember the version written. Since the lookup happens per entry, a
 * path listed twice is checked the second time against what the first write left. The extension of
 * the result's filename chooses between replacing the file and writing a new one beside it.
 */
#include "files/save_overwrite.h"

#include "base/translate.h"
#include "files/path_text.h"
#include "files/replace_file.h"

namespace mqdz::files {
namespace {

// The text after the last "." in ASCII lower case; "" without a ".".
std::string lowerExtensionOf(std::string_view name) {
  // "a.PNG" gives "png"; "a." and "a" both give "".
  const std::size_t dot = name.rfind('.');
  std::string extension(dot == std::string_view::npos ? "" : name.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

}  // namespace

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
    // Copied so that everything but the version carries over from the loaded entry.
    HandedOutFile writtenAs = *loaded;
    // Only the last element's extension, so that nothing lands in another folder.
    if (const std::string extension = lowerExtensionOf(lastElement(file.filename));
        !file.filename.empty() && !extension.empty() &&
        extension != lowerExtensionOf(lastElement(path))) {
      // For "photo.png", a result named "x.WEBP" comes here and is written with extension "webp",
      // while "x.PNG" or "x" replaces the file in place. Only the extension is taken from the
      // filename; the stem comes from path.
      Expected<WrittenBeside> beside =
          writeBeside(path, loaded->version, loaded->root, extension, file.content, toTrash);
      if (!beside) return failure(beside.error());
      writtenAs.version = beside->version;
      handedOut.remember(beside->path, std::move(writtenAs));
      written.push_back(beside->path);
      continue;
    }
    Expected<FileVersion> replaced =
        replaceFileContent(path, loaded->version, loaded->root, file.content, toTrash);
    if (!replaced) return failure(replaced.error());
    writtenAs.version = *replaced;
    handedOut.remember(path, std::move(writtenAs));
    written.push_back(path);
  }
  return written;
}

}  // namespace mqdz::files
