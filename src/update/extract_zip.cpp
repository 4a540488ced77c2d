/*
 * Unpacks a zip archive into a folder with libzip, under a limit on the total unpacked size.
 * extractZip walks the entries in order, turns each name into a path below the destination and
 * skips names that would land elsewhere. Folders are created directly, while writeEntry streams
 * files to disk and lowers the byte budget shared by all entries. The first error ends the run,
 * and what was already unpacked stays on disk.
 */
#include "update/extract_zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "base/os_files.h"
#include "base/owned.h"
#include "base/translate.h"
#include "update/clean_path.h"

namespace mqdz::update {

namespace {

using Archive = Owned<zip_t, zip_discard>;
using Entry = Owned<zip_file_t, zip_fclose>;

// The message belongs to the error object, so it is copied before zip_error_fini releases it.
std::string openErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// A trailing slash settles it; otherwise the attributes are read according to the system that
// wrote the entry. Unix keeps the file mode in the upper 16 bits: 0x41ED0000 shifts down to
// 0x41ED, octal 040755, a directory. Unreadable attributes or another system count as a file.
bool isFolderEntry(zip_t* archive, zip_uint64_t index, const std::string& name) {
  if (!name.empty() && name.back() == '/') return true;
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
    return false;
  }
  if (system == ZIP_OPSYS_UNIX) return S_ISDIR(attributes >> 16);
  if (system == ZIP_OPSYS_DOS || system == ZIP_OPSYS_WINDOWS_NTFS || system == ZIP_OPSYS_VFAT) {
    return (attributes & 0x10) != 0;
  }
  return false;
}

std::string tooLarge(std::uint64_t maxBytes) {
  return fillIn(_("解压后的内容超过 %1 字节的上限"), {std::to_string(maxBytes)});
}

// `left`: bytes the archive may still unpack to; lowered by what this entry writes.
Status writeEntry(zip_t* archive, zip_uint64_t index, const std::string& target,
                  std::uint64_t& left, std::uint64_t maxBytes) {
  auto slash = target.find_last_of('/');
  // An archive need not list a folder before the files in it, so the parent is created here.
  if (auto made = makeDirs(target.substr(0, slash), 0755); !made) return made;
  Entry entry(zip_fopen_index(archive, index, 0));
  if (!entry) return fail(zip_strerror(archive));
  // O_NOFOLLOW: a link planted at this name must not redirect the write.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0755);
  if (fd < 0) return fail(osErrorText("open", target, errno));
  std::vector<char> buffer(65536);
  Status result = okStatus();
  for (;;) {
    zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
    if (n < 0) {
      result = fail(zip_file_strerror(entry.get()));
      break;
    }
    if (n == 0) break;
    // Counts the bytes really unpacked, not the size the archive states. With 100000 left, a first
    // read of 65536 leaves 34464, and a second full read fails before any of it is written.
    if (static_cast<std::uint64_t>(n) > left) {
      result = fail(tooLarge(maxBytes));
      break;
    }
    left -= static_cast<std::uint64_t>(n);
    const char* data = buffer.data();
    std::size_t unwritten = static_cast<std::size_t>(n);
    while (unwritten > 0) {
      ssize_t written = ::write(fd, data, unwritten);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) break;
      data += written;
      unwritten -= static_cast<std::size_t>(written);
    }
    if (unwritten > 0) {
      result = fail(osErrorText("write", target, errno));
      break;
    }
  }
  // close can report a write error that came late; an earlier error keeps its own text.
  if (::close(fd) != 0 && result.ok()) result = fail(osErrorText("close", target, errno));
  return result;
}

}  // namespace

Status extractZip(const std::string& archive, const std::string& destination,
                  std::uint64_t maxBytes) {
  int code = 0;
  // Opened read-only and released with zip_discard, which never writes to the archive.
  Archive zip(zip_open(archive.c_str(), ZIP_RDONLY, &code));
  if (!zip) return fail(openErrorText(code));

  std::string root = cleanPath(destination);
  // One budget for the whole archive, so many small entries cannot exceed it together.
  std::uint64_t left = maxBytes;
  zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    const char* rawName = zip_get_name(zip.get(), index, ZIP_FL_ENC_RAW);
    if (rawName == nullptr) return fail(zip_strerror(zip.get()));
    std::string name = rawName;
    std::string cleaned = cleanPath(name);
    if (cleaned.find("..") != std::string::npos) continue;
    // Joining below root also places absolute names inside it: "/etc/x" becomes root + "/etc/x".
    std::string target = cleanPath(root + "/" + cleaned);
    // The slash in the prefix matters: with root "/tmp/a", the path "/tmp/ab/x" does not count as
    // inside.
    if (target != root && target.rfind(root + "/", 0) != 0) continue;
    // Takes the raw name, because cleanPath has removed the trailing slash that marks a folder.
    if (isFolderEntry(zip.get(), index, name)) {
      if (auto made = makeDirs(target, 0755); !made) return made;
      continue;
    }
    if (auto written = writeEntry(zip.get(), index, target, left, maxBytes); !written)
      return written;
  }
  return okStatus();
}

}  // namespace mqdz::update
