#include "files/load_files.h"

#include <new>
#include <utility>

#include "files/collect_paths.h"
#include "files/image_types.h"
#include "files/mime_registry.h"
#include "files/parallel.h"
#include "files/path_text.h"
#include "files/read_file.h"

namespace mqdz::files {

InvoiceFileData readImageRecord(const std::string& path) {
  try {
    Expected<Bytes> content = readRegularFile(path);
    if (!content) return {};
    const std::string name = lastElement(path);
    return {path, name, chooseMimeType(name, registeredMimeType(name)), std::move(*content)};
  } catch (const std::bad_alloc&) {
    // A file too large for memory is as unreadable as a locked one.
    return {};
  }
}

std::vector<InvoiceFileData> readImageRecords(const std::vector<std::string>& paths,
                                              HandedOutPaths& handedOut) {
  // Each reader writes only its own slot, so the list needs no lock.
  std::vector<InvoiceFileData> records(paths.size());
  forEachIndexInParallel(paths.size(), kParallelReads,
                         [&](std::size_t i) { records[i] = readImageRecord(paths[i]); });
  for (const InvoiceFileData& record : records) {
    if (!record.id.empty()) handedOut.remember(record.id);
  }
  return records;
}

std::vector<InvoiceFileData> loadImageFiles(const std::vector<std::string>& inputs,
                                            HandedOutPaths& handedOut) {
  return readImageRecords(collectImagePaths(inputs), handedOut);
}

}  // namespace mqdz::files
