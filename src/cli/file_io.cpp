/*
 * Reads and writes whole files through standard streams and maps a file name's extension to a MIME
 * type; failures carry no reason.
 */
#include "file_io.h"

#include <fstream>
#include <iterator>

#include "image_file.h"

namespace mqdz::cli {

std::optional<Bytes> readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Bytes bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool writeWholeFile(const std::filesystem::path& path, ByteView bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // A failed open needs no separate check: the write does nothing and the stream stays failed, so
  // the function returns false.
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Flushing before the test reveals errors in bytes still buffered, which the destructor would
  // not report.
  return static_cast<bool>(out.flush());
}

std::string mimeTypeForName(const std::string& name) {
  const std::string ext = extensionOf(name);
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "png") return "image/png";
  if (ext == "gif") return "image/gif";
  if (ext == "svg") return "image/svg+xml";
  return "";
}

}  // namespace mqdz::cli
