#pragma once

// Image bytes the host keeps so that the page can have them processed by reference: a loaded
// file goes to the engines from here instead of crossing the bridge a second time as base64.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "base/bytes.h"

namespace mqdz {

// Entries live until the page releases them (it does once an item no longer needs its source
// sent, or leaves the batch). Every member is safe from any thread; the bytes are shared, never
// copied, with whoever else holds them (the app:// store that serves them to the page).
class HeldImages {
 public:
  // A reference above 0 under which `bytes` can be found until released.
  std::int64_t keep(std::shared_ptr<const Bytes> bytes);
  // Null for a reference never given out or released.
  std::shared_ptr<const Bytes> find(std::int64_t ref) const;
  void release(std::int64_t ref);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::int64_t next_ = 0;
  std::map<std::int64_t, std::shared_ptr<const Bytes>> entries_;
};

}  // namespace mqdz
