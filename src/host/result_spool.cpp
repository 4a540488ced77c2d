/*
 * Keeps blocks of bytes in one nameless file, each at its own offset. put reserves a range under
 * the lock and writes it after unlocking; the SpooledBytes it returns reads that range and drops
 * it when destroyed. Each SpooledBytes shares ownership of the spool, so the descriptor stays open
 * until the last block and the last outside owner are gone.
 */
#include "host/result_spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/os_error.h"
#include "base/translate.h"

namespace mqdz {
namespace {

// O_TMPFILE where the file system has it; elsewhere a named file removed at once.
int openUnnamed(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These three errors can mean that the kernel or file system lacks O_TMPFILE. Others, such as a
  // missing permission, return at once with errno set for open to report.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string pattern = (folder / "mqdz-results-XXXXXX").string();
  const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(pattern.c_str());
  return named;
}

}  // namespace

std::filesystem::path cacheFolderOf(const char* xdgCacheHome, const char* home) {
  if (xdgCacheHome != nullptr && xdgCacheHome[0] == '/') {
    return std::filesystem::path(xdgCacheHome) / "mqdz";
  }
  return std::filesystem::path(home != nullptr ? home : "") / ".cache" / "mqdz";
}

std::uint64_t spoolCapFor(std::uint64_t freeBytes) {
  // With 8 GiB free the cap is 2 GiB; from 16 GiB free upwards it stays at 4 GiB.
  return std::min(freeBytes / 4, kMaxSpoolBytes);
}

SpooledBytes::~SpooledBytes() {
  spool_->drop(offset_, length_);
}

Expected<Bytes> SpooledBytes::read() const {
  return spool_->read(offset_, length_);
}

Expected<std::shared_ptr<ResultSpool>> ResultSpool::open(const std::filesystem::path& folder,
                                                         std::uint64_t cap) {
  const int fd = openUnnamed(folder);
  if (fd < 0) return fail(osErrorText(_("无法创建临时文件"), folder.string(), errno));
  return std::shared_ptr<ResultSpool>(new ResultSpool(fd, cap));
}

Expected<std::shared_ptr<ResultSpool>> ResultSpool::openInUserCache() {
  const std::filesystem::path folder =
      cacheFolderOf(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
  std::error_code error;
  const bool made = std::filesystem::create_directories(folder, error);
  if (error) return fail(osErrorText(_("无法创建缓存文件夹"), folder.string(), error.value()));
  // Only a folder made here is narrowed; one the user set up stays as they set it.
  if (made) ::chmod(folder.c_str(), 0700);
  struct statvfs space {};
  if (::statvfs(folder.c_str(), &space) != 0) {
    return fail(osErrorText(_("无法创建缓存文件夹"), folder.string(), errno));
  }
  return open(folder, spoolCapFor(std::uint64_t{space.f_bavail} * space.f_frsize));
}

ResultSpool::~ResultSpool() {
  ::close(fd_);
}

Expected<std::shared_ptr<const SpooledBytes>> ResultSpool::put(ByteView bytes) {
  std::uint64_t offset = 0;
  {
    std::lock_guard lock(mutex_);
    // Subtracting from the cap, instead of adding to the live bytes, cannot overflow: with a cap
    // of 100 and 70 live, 30 more fit and 31 fail.
    if (bytes.size() > cap_ - std::min(cap_, liveBytes_)) return fail(_(kCacheFull));
    offset = end_;
    end_ += bytes.size();
    liveBytes_ += bytes.size();
    ++live_;
  }
  // Owned from here: a failed write gives its room back like any drop.
  auto spooled = std::make_shared<const SpooledBytes>(shared_from_this(), offset, bytes.size());
  std::uint64_t done = 0;
  while (done < bytes.size()) {
    // pwrite may store less than asked, so the loop continues from done. A result of 0 is reported
    // as a full disk.
    const ssize_t n =
        ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(osErrorText(n < 0 ? errno : ENOSPC));
    done += static_cast<std::uint64_t>(n);
  }
  return spooled;
}

Expected<Bytes> ResultSpool::read(std::uint64_t offset, std::uint64_t length) const {
  Bytes bytes(length);
  std::uint64_t done = 0;
  while (done < length) {
    const ssize_t n =
        ::pread(fd_, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 means the file ends before the range does; that is an I/O error, so short data
    // is not returned.
    if (n <= 0) return fail(osErrorText(n < 0 ? errno : EIO));
    done += static_cast<std::uint64_t>(n);
  }
  return bytes;
}

void ResultSpool::drop(std::uint64_t offset, std::uint64_t length) {
  std::lock_guard lock(mutex_);
  liveBytes_ -= length;
  // live_ counts a put before its write starts, so at zero no read or write is under way. If
  // truncating fails, end_ stays and later puts append after the old data.
  if (--live_ == 0) {
    // Nothing left to read: the file starts over.
    if (::ftruncate(fd_, 0) == 0) end_ = 0;
    return;
  }
  // Best effort: where holes cannot be punched the space stays until the file starts over.
  if (length > 0) {
    (void)::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                      static_cast<off_t>(length));
  }
}

std::uint64_t ResultSpool::allocated() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return 0;
  // st_blocks counts units of 512 bytes whatever the file system's block size, and leaves out
  // punched holes.
  return static_cast<std::uint64_t>(info.st_blocks) * 512;
}

}  // namespace mqdz
