/*
 * Turns input paths into records: the paths are collected first, then probed in parallel, each
 * probe filling the record at its own index.
 */
#include "files/load_files.h"

#include <stdlib.h>

#include "base/read_file.h"
#include "files/collect_paths.h"
#include "files/image_types.h"
#include "files/kept_folders.h"
#include "files/parallel.h"
#include "files/path_text.h"
#include "platform/mime_registry.h"

namespace mqdz::files {
namespace {

// Where a dropped folder really is, so that a link's target can be compared with it.
std::string resolvedFolder(const std::string& folder) {
  // With a null buffer realpath allocates the result, which must be freed here; on failure the
  // folder stays as given.
  char* resolved = realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return folder;
  std::string out = resolved;
  free(resolved);
  return out;
}

}  // namespace

std::vector<ListedFile> listImageFiles(const std::vector<std::string>& inputs) {
  const std::vector<CollectedPath> found = collectImageFiles(inputs);
  // Sized up front, so workers write separate elements without a lock and nothing reallocates.
  std::vector<ListedFile> records(found.size());
  forEachIndexInParallel(found.size(), kParallelReads, [&](std::size_t i) {
    auto version = probeRegularFile(found[i].path, kMaxLoadBytes);
    // Leaves the empty record in place, keeping later ones aligned with their paths.
    if (!version) return;
    const std::string name = lastElement(found[i].path);
    records[i] = {found[i].path,
                  name,
                  chooseMimeType(name, platform::registeredMimeType(name)),
                  *version,
                  found[i].root.empty() ? "" : resolvedFolder(found[i].root),
                  relativeFolder(found[i].path, found[i].root)};
  });
  return records;
}

}  // namespace mqdz::files
