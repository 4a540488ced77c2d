#pragma once

// Images the host answers for on the page's behalf: a loaded file goes to the engines from here
// by reference, and the page shows or saves it through its app:// address, so its bytes never
// have to live in the page at all. A file given by path is not kept in memory either: it is
// read again whenever it is needed, and only while it is still the file that was given. The
// engines' outputs are held the same way, written to the spool.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/expected.h"
#include "base/file_identity.h"
#include "base/translate.h"
#include "host/result_spool.h"

namespace mqdz {

// Where the page fetches held bytes: the prefix followed by the reference.
inline constexpr std::string_view kHeldPrefix = "app://mqdz/held/";

// A released or unknown reference.
inline constexpr const char* kImageReleased = N_("图片数据已释放，请重新添加图片");
// A file given by path that was moved, deleted or written by someone else since.
inline constexpr const char* kImageChanged = N_("原图已被移动或修改，请重新添加图片");

// Bytes as the page is answered them, typed so that it can show them (an SVG only renders when
// it is answered as one).
struct HeldBytes {
  std::shared_ptr<const Bytes> bytes;
  std::string contentType;
  // Without bytes, for a reference still held: why its file cannot be answered (kImageChanged,
  // or the system's reading failure).
  std::string gone;
};

// Entries live until the page releases them (when an item leaves the batch or its source is
// replaced by a crop or resize). Every member is safe from any thread and does its file reads
// outside the lock; bytes kept in memory are shared with whoever else holds them (`find` alone
// gives a copy, the caller's own).
class HeldImages {
 public:
  // Outputs go to `spool`; without one they stay in memory.
  explicit HeldImages(std::shared_ptr<ResultSpool> spool = nullptr) : spool_(std::move(spool)) {}

  // References are random, above 0 and below 2^53 (the page keeps them as numbers), so that
  // one cannot be guessed from another.
  // A reference to the file at `path` as it is now (`version`), read on each use.
  std::int64_t keepFile(std::string path, FileVersion version, std::string contentType);
  // A reference to an output of the program; fails with the spool's failure (kCacheFull, a
  // full disk), keeping nothing.
  Expected<std::int64_t> keepBytes(Bytes bytes, std::string contentType);
  // The bytes of a reference, as the caller's own buffer (a file is read straight into it):
  // kImageReleased for one never given out or released, kImageChanged for a file that is no
  // longer what was given, or the system's reading failure.
  Expected<Bytes> find(std::int64_t ref) const;
  // What is held at a page address; no bytes for an address that is not one of ours, that was
  // released, or whose file cannot be read as given (then `gone` says why).
  HeldBytes atAddress(std::string_view uri) const;
  // Reads the files given as `path` that are still what was given and keeps them in the spool
  // (in memory without one), before the program writes over that path: their items keep their
  // originals. Fails, keeping what it kept, when the spool cannot take one.
  Status keepOriginalsOf(const std::string& path);
  void release(std::int64_t ref);
  std::size_t size() const;

  static std::string address(std::int64_t ref);

 private:
  struct Entry {
    HeldBytes held;                               // bytes only for outputs kept without a spool
    std::shared_ptr<const SpooledBytes> spooled;  // outputs, and files the program wrote over
    std::string path;
    FileVersion version;
  };
  Expected<std::shared_ptr<const Bytes>> bytesOf(const Entry& entry) const;
  // Files the entry away under a new random reference. Takes the lock.
  std::int64_t add(Entry entry);

  const std::shared_ptr<ResultSpool> spool_;
  mutable std::mutex mutex_;
  std::map<std::int64_t, Entry> entries_;
};

}  // namespace mqdz
