/*
 * Stores byte blocks under numbers that count up from 1 and gives each out a single time. The
 * number travels inside the address: keep appends it to the prefix, and take parses it back and
 * removes the entry, with one mutex guarding counter and map.
 */
#include "shell/served_once.h"

#include <charconv>
#include <utility>

namespace mqdz::shell {

std::string ServedOnce::keep(Bytes bytes) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = ++next_;
  entries_.emplace(id, std::move(bytes));
  return std::string(kServedOncePrefix) + std::to_string(id);
}

std::optional<Bytes> ServedOnce::take(std::string_view uri) {
  if (!uri.starts_with(kServedOncePrefix)) return std::nullopt;
  const std::string_view digits = uri.substr(kServedOncePrefix.size());
  std::uint64_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // The rest must be a number to its last character: "7" passes, while "7x", an empty rest or a
  // value beyond 64 bits yields nothing.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  Bytes bytes = std::move(it->second);
  entries_.erase(it);
  return bytes;
}

std::size_t ServedOnce::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace mqdz::shell
