/*
 * Copies a file's contents with plain read and write calls. Both entry points open the source,
 * then the target, and hand the two descriptors to one shared loop; a guard set up after each
 * successful open closes it on every way out. They differ in how the target is opened and whether
 * it is flushed.
 */
#include "update/file_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/os_files.h"
#include "base/translate.h"

namespace mqdz::update {

namespace {

// Closing errors are ignored: the copy itself already succeeded or failed.
struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

// Succeeds only at end of file, so an empty source gives an empty target.
Status copyBytes(int from, int to, const std::string& source, const std::string& target) {
  std::vector<char> buffer(65536);
  for (;;) {
    ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(osErrorText("read", source, errno));
    }
    if (n == 0) return okStatus();
    const char* data = buffer.data();
    std::size_t left = static_cast<std::size_t>(n);
    // write may take less than it was given: with 65536 bytes read and 40000 written, data moves
    // on by 40000 and 25536 are left for the next turn.
    while (left > 0) {
      ssize_t written = ::write(to, data, left);
      if (written < 0) {
        if (errno == EINTR) continue;
        return fail(osErrorText("write", target, errno));
      }
      data += written;
      left -= static_cast<std::size_t>(written);
    }
  }
}

}  // namespace

Status copyFile(const std::string& source, const std::string& target, mode_t mode) {
  int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return fail(_("打开源文件失败: ") + osErrorText("open", source, errno));
  FdCloser closeFrom{from};
  // Opened after the source, so a missing source leaves an existing target untouched.
  int to = ::open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (to < 0) return fail(_("创建目标文件失败: ") + osErrorText("open", target, errno));
  FdCloser closeTo{to};
  if (auto copied = copyBytes(from, to, source, target); !copied) {
    return fail(_("复制文件内容失败: ") + copied.error());
  }
  return okStatus();
}

Status copyToNewFileSynced(const std::string& source, const std::string& target, mode_t mode) {
  int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return fail(_("打开源文件失败: ") + osErrorText("open", source, errno));
  FdCloser closeFrom{from};
  int to = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (to < 0) return fail(_("创建目标文件失败: ") + osErrorText("open", target, errno));
  FdCloser closeTo{to};
  if (auto copied = copyBytes(from, to, source, target); !copied) {
    return fail(_("复制文件内容失败: ") + copied.error());
  }
  // Reports late write errors, which the ignored close would lose.
  if (::fsync(to) != 0) return fail(_("复制文件内容失败: ") + osErrorText("fsync", target, errno));
  return okStatus();
}

}  // namespace mqdz::update
