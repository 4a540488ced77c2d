#include "files/load_files.h"

#include <new>
#include <utility>

#include "base/read_file.h"
#include "files/collect_paths.h"
#include "files/image_types.h"
#include "files/parallel.h"
#include "files/path_text.h"
#include "platform/mime_registry.h"

namespace mqdz::files {

LoadedFile readImageRecord(const std::string& path, FileIdentity* identity) {
  try {
    Expected<Bytes> content = readRegularFile(path, kMaxLoadBytes, identity);
    if (!content) return {};
    const std::string name = lastElement(path);
    return {path, name, chooseMimeType(name, platform::registeredMimeType(name)),
            std::move(*content)};
  } catch (const std::bad_alloc&) {
    // A file too large for memory is as unreadable as a locked one.
    return {};
  }
}

std::vector<LoadedFile> readImageRecords(const std::vector<std::string>& paths,
                                         HandedOutPaths& handedOut) {
  // Each reader writes only its own slot, so the list needs no lock.
  std::vector<LoadedFile> records(paths.size());
  std::vector<FileIdentity> identities(paths.size());
  forEachIndexInParallel(paths.size(), kParallelReads, [&](std::size_t i) {
    records[i] = readImageRecord(paths[i], &identities[i]);
  });
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!records[i].id.empty()) handedOut.remember(records[i].id, identities[i]);
  }
  return records;
}

std::vector<ListedFile> listImageFiles(const std::vector<std::string>& inputs,
                                       HandedOutPaths& handedOut) {
  const std::vector<std::string> paths = collectImagePaths(inputs);
  std::vector<ListedFile> records(paths.size());
  forEachIndexInParallel(paths.size(), kParallelReads, [&](std::size_t i) {
    auto version = probeRegularFile(paths[i], kMaxLoadBytes);
    if (!version) return;
    const std::string name = lastElement(paths[i]);
    records[i] = {paths[i], name, chooseMimeType(name, platform::registeredMimeType(name)),
                  *version};
  });
  for (const ListedFile& r : records) {
    if (!r.id.empty()) handedOut.remember(r.id, r.version.file);
  }
  return records;
}

std::vector<LoadedFile> loadImageFiles(const std::vector<std::string>& inputs,
                                       HandedOutPaths& handedOut) {
  return readImageRecords(collectImagePaths(inputs), handedOut);
}

}  // namespace mqdz::files
