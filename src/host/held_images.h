#pragma once

// Image bytes the host keeps for the page: a loaded file goes to the engines from here by
// reference, and the page shows or saves it through its app:// address, so its bytes never
// have to live in the page at all.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace mqdz {

// Where the page fetches held bytes: the prefix followed by the reference.
inline constexpr std::string_view kHeldPrefix = "app://mqdz/held/";

// Bytes as the page is answered them, typed so that it can show them (an SVG only renders when
// it is answered as one).
struct HeldBytes {
  std::shared_ptr<const Bytes> bytes;
  std::string contentType;
};

// Entries live until the page releases them (when an item leaves the batch or its source is
// replaced by a crop or resize). Every member is safe from any thread; the bytes are shared,
// never copied, with whoever else holds them.
class HeldImages {
 public:
  // A reference above 0 under which `bytes` can be found until released.
  std::int64_t keep(std::shared_ptr<const Bytes> bytes, std::string contentType);
  // Null for a reference never given out or released.
  std::shared_ptr<const Bytes> find(std::int64_t ref) const;
  // What is held at a page address; no bytes for an address that is not one of ours, or that
  // was released.
  HeldBytes atAddress(std::string_view uri) const;
  void release(std::int64_t ref);
  std::size_t size() const;

  static std::string address(std::int64_t ref);

 private:
  mutable std::mutex mutex_;
  std::int64_t next_ = 0;
  std::map<std::int64_t, HeldBytes> entries_;
};

}  // namespace mqdz
