#include "host/held_images.h"

#include <charconv>
#include <utility>
#include <vector>

#include "base/read_file.h"

namespace mqdz {

std::int64_t HeldImages::keepFile(std::string path, FileVersion version, std::string contentType) {
  std::lock_guard lock(mutex_);
  const std::int64_t ref = ++next_;
  entries_.emplace(ref, Entry{HeldBytes{nullptr, std::move(contentType), {}}, nullptr,
                              std::move(path), version});
  return ref;
}

std::int64_t HeldImages::keepBytes(Bytes bytes, std::string contentType) {
  Entry entry;
  entry.held.contentType = std::move(contentType);
  if (spool_) {
    if (auto spooled = spool_->put(bytes)) entry.spooled = std::move(*spooled);
  }
  // A spool that cannot take them (a full disk) leaves them in memory rather than lost.
  if (!entry.spooled) entry.held.bytes = std::make_shared<const Bytes>(std::move(bytes));
  std::lock_guard lock(mutex_);
  const std::int64_t ref = ++next_;
  entries_.emplace(ref, std::move(entry));
  return ref;
}

// Called with a copy of the entry, outside the lock.
Expected<std::shared_ptr<const Bytes>> HeldImages::bytesOf(const Entry& entry) const {
  if (entry.held.bytes) return entry.held.bytes;
  if (entry.spooled) {
    auto content = entry.spooled->read();
    if (!content) return content.failure();
    return std::make_shared<const Bytes>(std::move(*content));
  }
  auto content = readFileVersion(entry.path, entry.version, kImageChanged);
  if (!content) return content.failure();
  return std::make_shared<const Bytes>(std::move(*content));
}

Expected<Bytes> HeldImages::find(std::int64_t ref) const {
  Entry entry;
  {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(ref);
    if (it == entries_.end()) return fail(kImageReleased);
    entry = it->second;
  }
  if (entry.held.bytes) return Bytes(*entry.held.bytes);
  if (entry.spooled) return entry.spooled->read();
  return readFileVersion(entry.path, entry.version, kImageChanged);
}

HeldBytes HeldImages::atAddress(std::string_view uri) const {
  if (!uri.starts_with(kHeldPrefix)) return {};
  const std::string_view digits = uri.substr(kHeldPrefix.size());
  std::int64_t ref = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ref);
  if (error != std::errc{} || end != digits.data() + digits.size()) return {};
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

void HeldImages::keepOriginalsOf(const std::string& path) {
  std::vector<std::pair<std::int64_t, Entry>> given;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [ref, entry] : entries_) {
      if (!entry.held.bytes && !entry.spooled && entry.path == path) given.emplace_back(ref, entry);
    }
  }
  for (auto& [ref, entry] : given) {
    auto bytes = bytesOf(entry);
    if (!bytes) continue;  // already not the file given: its item fails as it would have anyway
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(ref);
    if (it != entries_.end()) it->second.held.bytes = std::move(*bytes);
  }
}

void HeldImages::release(std::int64_t ref) {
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
