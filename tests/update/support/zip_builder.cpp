/*
 * Writes test archives with libzip and throws when any step fails, so a broken fixture cannot pass
 * for a broken package.
 */
#include "support/zip_builder.h"

#include <zip.h>

#include <stdexcept>

namespace mqdz::test {

void writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  int error = 0;
  // ZIP_TRUNCATE drops what an existing archive at this path held.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open " + path);
  for (const auto& entry : entries) {
    zip_int64_t index = -1;
    if (entry.folder) {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // libzip reads the buffer only when the archive is closed; entries outlive that.
      zip_source_t* source =
          zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
      index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
      // libzip takes over the source only when the add succeeds; after a failure it still belongs
      // to the caller.
      if (index < 0) zip_source_free(source);
    }
    if (index < 0) {
      // Copied before zip_discard, which frees the archive that owns the text.
      std::string message = zip_strerror(archive);
      zip_discard(archive);
      throw std::runtime_error("cannot add " + entry.name + ": " + message);
    }
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close " + path);
}

}  // namespace mqdz::test
