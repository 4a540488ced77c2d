#pragma once

// Outputs of the engines wait here, on disk, until the page saves, shows or drops them: a batch
// of results kept in memory (in the page, or in the host for it) grew the window by the batch's
// output size, 50-70 MB per 100 photos. Their pages sit in the file cache, which the system
// can write back and reclaim, instead of in any process's own memory. The file lives in the
// user's cache folder, not the temporary folder, which is memory on many systems, and what it
// holds at once is capped so that a long batch cannot fill the disk.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "base/bytes.h"
#include "base/expected.h"
#include "base/translate.h"

namespace mqdz {

// Why a result is not kept: the spool holds as much as it may.
inline constexpr const char* kCacheFull = N_("缓存空间不足，无法保存压缩结果");

// The spool never holds more than this, whatever the disk's free space.
inline constexpr std::uint64_t kMaxSpoolBytes = std::uint64_t{4} << 30;

// The program's cache folder: `xdgCacheHome`/mqdz when that is an absolute path, else
// `home`/.cache/mqdz (the XDG rule). Pure.
std::filesystem::path cacheFolderOf(const char* xdgCacheHome, const char* home);

// What the spool may hold in a folder with `freeBytes` free: a quarter of it, at most
// kMaxSpoolBytes. Pure.
std::uint64_t spoolCapFor(std::uint64_t freeBytes);

class ResultSpool;

// Bytes written to the spool; their space is given back when the last owner lets go, so a read
// in progress keeps them. Safe from any thread.
class SpooledBytes {
 public:
  SpooledBytes(std::shared_ptr<ResultSpool> spool, std::uint64_t offset, std::uint64_t length)
      : spool_(std::move(spool)), offset_(offset), length_(length) {}
  ~SpooledBytes();
  SpooledBytes(const SpooledBytes&) = delete;
  SpooledBytes& operator=(const SpooledBytes&) = delete;

  // The bytes as written, or the system's reading failure.
  Expected<Bytes> read() const;
  std::uint64_t size() const { return length_; }

 private:
  std::shared_ptr<ResultSpool> spool_;
  std::uint64_t offset_;
  std::uint64_t length_;
};

// One unnamed file in a folder, appended to and read at offsets; dropped bytes give their disk
// space back (where the file system can punch holes), and the file starts over when none are
// left. Every member is safe from any thread; reads and writes run outside the lock.
class ResultSpool : public std::enable_shared_from_this<ResultSpool> {
 public:
  // An unnamed file in `folder` (no name stays there; the file goes with the process) that holds
  // at most `cap` live bytes, or the system's text when none can be made.
  static Expected<std::shared_ptr<ResultSpool>> open(const std::filesystem::path& folder,
                                                     std::uint64_t cap);
  // A spool in the program's cache folder (made when missing, for this user only), capped by
  // spoolCapFor the folder's free space. Reads the environment; any thread.
  static Expected<std::shared_ptr<ResultSpool>> openInUserCache();
  ~ResultSpool();
  ResultSpool(const ResultSpool&) = delete;
  ResultSpool& operator=(const ResultSpool&) = delete;

  // Writes `bytes` at the end; fails with kCacheFull when they would take the live bytes past
  // the cap, or with the system's text (a full disk), keeping nothing.
  Expected<std::shared_ptr<const SpooledBytes>> put(ByteView bytes);
  // The disk space the file takes now, in bytes.
  std::uint64_t allocated() const;

 private:
  friend class SpooledBytes;
  ResultSpool(int fd, std::uint64_t cap) : fd_(fd), cap_(cap) {}
  Expected<Bytes> read(std::uint64_t offset, std::uint64_t length) const;
  void drop(std::uint64_t offset, std::uint64_t length);

  int fd_;
  const std::uint64_t cap_;
  std::mutex mutex_;
  std::uint64_t end_ = 0;
  std::uint64_t live_ = 0;       // puts not yet dropped
  std::uint64_t liveBytes_ = 0;  // their length together
};

}  // namespace mqdz
