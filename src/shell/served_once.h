#pragma once

// Bytes handed to the page over app:// rather than as base64 inside a call's JSON answer: a
// large load then crosses as binary, in pieces the page fetches one by one.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace mqdz::shell {

// Where the page fetches what was kept: kServedOncePrefix followed by the entry's number.
inline constexpr std::string_view kServedOncePrefix = "app://mqdz/loaded/";

// Each entry is answered once and then forgotten, so the bytes live only until the page has
// them. Every member is safe from any thread.
class ServedOnce {
 public:
  // Keeps `bytes` and answers the address under which the page fetches them.
  std::string keep(Bytes bytes);
  // The bytes kept for an app:// address, removed from the store; nothing for an address
  // that was never given out or was fetched already.
  std::optional<Bytes> take(std::string_view uri);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_ = 0;
  std::map<std::uint64_t, Bytes> entries_;
};

}  // namespace mqdz::shell
