/*
 * Maps random references to images whose bytes sit in memory, in the spool or in a file on disk,
 * looked for in that order. The keep functions build an entry and `add` files it; `find` and
 * `atAddress` copy the entry under the lock and read after letting it go, so a slow disk does not
 * hold up other threads. `keepOriginalsOf` must run before a path is written over: it turns
 * entries that merely name the file into entries that hold its bytes.
 */
#include "host/held_images.h"

#include <sys/random.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "base/read_file.h"

namespace mqdz {
namespace {

// A positive number below 2^53 from the kernel's random source.
std::int64_t randomRef() {
  for (;;) {
    std::uint64_t value = 0;
    if (getrandom(&value, sizeof value, 0) != sizeof value) {
      if (errno == EINTR) continue;
      // The kernel's source never runs dry once booted; without it there is no safe ref.
      std::abort();
    }
    // Leaves 0 to 2^53 - 1, which a double holds exactly; 0 is drawn again, since the saves read
    // it as "no reference".
    value &= (std::uint64_t{1} << 53) - 1;
    if (value != 0) return static_cast<std::int64_t>(value);
  }
}

}  // namespace

std::int64_t HeldImages::add(Entry entry) {
  std::lock_guard lock(mutex_);
  for (;;) {
    const std::int64_t ref = randomRef();
    // `entry` is copied, not moved: a failed emplace may already have consumed its argument, and
    // the next round needs it whole.
    if (entries_.emplace(ref, entry).second) return ref;
  }
}

std::int64_t HeldImages::keepFile(std::string path, FileVersion version, std::string contentType) {
  return add(
      Entry{HeldBytes{nullptr, std::move(contentType), {}}, nullptr, std::move(path), version});
}

Expected<std::int64_t> HeldImages::keepBytes(Bytes bytes, std::string contentType) {
  Entry entry;
  entry.held.contentType = std::move(contentType);
  if (spool_) {
    auto spooled = spool_->put(bytes);
    if (!spooled) return spooled.failure();
    entry.spooled = std::move(*spooled);
  } else {
    entry.held.bytes = std::make_shared<const Bytes>(std::move(bytes));
  }
  return add(std::move(entry));
}

// Called with a copy of the entry, outside the lock.
Expected<std::shared_ptr<const Bytes>> HeldImages::bytesOf(const Entry& entry) const {
  if (entry.held.bytes) return entry.held.bytes;
  if (entry.spooled) {
    auto content = entry.spooled->read();
    if (!content) return content.failure();
    return std::make_shared<const Bytes>(std::move(*content));
  }
  auto content = readFileVersion(entry.path, entry.version, _(kImageChanged));
  if (!content) return content.failure();
  return std::make_shared<const Bytes>(std::move(*content));
}

Expected<Bytes> HeldImages::find(std::int64_t ref) const {
  Entry entry;
  {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(ref);
    if (it == entries_.end()) return fail(_(kImageReleased));
    // The copy shares ownership of the bytes or the spooled result, so a `release` during the read
    // cannot free them.
    entry = it->second;
  }
  if (entry.held.bytes) return Bytes(*entry.held.bytes);
  if (entry.spooled) return entry.spooled->read();
  return readFileVersion(entry.path, entry.version, _(kImageChanged));
}

HeldBytes HeldImages::atAddress(std::string_view uri) const {
  if (!uri.starts_with(kHeldPrefix)) return {};
  const std::string_view digits = uri.substr(kHeldPrefix.size());
  std::int64_t ref = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ref);
  // The whole tail must be one positive number: "12x" stops early, and "-5" parses but is not
  // above 0.
  if (error != std::errc{} || end != digits.data() + digits.size() || ref <= 0) return {};
  Entry entry;
  {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(ref);
    if (it == entries_.end()) return {};
    entry = it->second;
  }
  auto bytes = bytesOf(entry);
  if (!bytes) return {nullptr, {}, bytes.error()};
  return {std::move(*bytes), std::move(entry.held.contentType), {}};
}

Status HeldImages::keepOriginalsOf(const std::string& path) {
  std::vector<std::pair<std::int64_t, Entry>> given;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [ref, entry] : entries_) {
      // Entries that already have bytes are passed over, so a second overwrite of the path leaves
      // the originals kept at the first.
      if (!entry.held.bytes && !entry.spooled && entry.path == path) given.emplace_back(ref, entry);
    }
  }
  // Only the file's current version can be read, and it is read once for all its entries.
  std::optional<FileVersion> kept;
  std::shared_ptr<const SpooledBytes> spooled;
  std::shared_ptr<const Bytes> inMemory;
  for (auto& [ref, entry] : given) {
    // With versions A, B, B and the file now at B, the read for A fails and `kept` stays empty, B
    // is read once, and the third entry reuses that copy.
    if (kept != entry.version) {
      if (kept) continue;
      auto content = readFileVersion(entry.path, entry.version, _(kImageChanged));
      if (!content) continue;  // already not the file given: its item fails as it would anyway
      if (spool_) {
        auto put = spool_->put(*content);
        if (!put) return put.failure();
        spooled = std::move(*put);
      } else {
        inMemory = std::make_shared<const Bytes>(std::move(*content));
      }
      kept = entry.version;
    }
    std::lock_guard lock(mutex_);
    // Looked up again because the lock was let go during the read: a reference released meanwhile
    // must not come back.
    const auto it = entries_.find(ref);
    if (it == entries_.end()) continue;
    it->second.spooled = spooled;
    it->second.held.bytes = inMemory;
  }
  return okStatus();
}

void HeldImages::release(std::int64_t ref) {
  // Must stay declared above the lock, as locals are destroyed in reverse order.
  Entry last;  // freed after the lock is let go
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(ref);
  if (it == entries_.end()) return;
  last = std::move(it->second);
  entries_.erase(it);
}

std::size_t HeldImages::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::string HeldImages::address(std::int64_t ref) {
  return std::string(kHeldPrefix) + std::to_string(ref);
}

}  // namespace mqdz
