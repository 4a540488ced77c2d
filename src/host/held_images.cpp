#include "host/held_images.h"

#include <charconv>
#include <utility>

namespace mqdz {

std::int64_t HeldImages::keep(std::shared_ptr<const Bytes> bytes, std::string contentType) {
  std::lock_guard lock(mutex_);
  const std::int64_t ref = ++next_;
  entries_.emplace(ref, HeldBytes{std::move(bytes), std::move(contentType)});
  return ref;
}

std::shared_ptr<const Bytes> HeldImages::find(std::int64_t ref) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(ref);
  return it == entries_.end() ? nullptr : it->second.bytes;
}

HeldBytes HeldImages::atAddress(std::string_view uri) const {
  if (!uri.starts_with(kHeldPrefix)) return {};
  const std::string_view digits = uri.substr(kHeldPrefix.size());
  std::int64_t ref = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ref);
  if (error != std::errc{} || end != digits.data() + digits.size()) return {};
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(ref);
  return it == entries_.end() ? HeldBytes{} : it->second;
}

void HeldImages::release(std::int64_t ref) {
  HeldBytes last;  // freed after the lock is let go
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
