#include "host/held_images.h"

#include <utility>

namespace mqdz {

std::int64_t HeldImages::keep(std::shared_ptr<const Bytes> bytes) {
  std::lock_guard lock(mutex_);
  const std::int64_t ref = ++next_;
  entries_.emplace(ref, std::move(bytes));
  return ref;
}

std::shared_ptr<const Bytes> HeldImages::find(std::int64_t ref) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(ref);
  return it == entries_.end() ? nullptr : it->second;
}

void HeldImages::release(std::int64_t ref) {
  std::shared_ptr<const Bytes> last;  // freed after the lock is let go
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

}  // namespace mqdz
