#include "vendor_service/request_window.h"

namespace mqdz::service {

namespace {

constexpr auto kWindow = std::chrono::minutes(1);
// Past this many addresses, those quiet for a minute are dropped, so that many clients cannot
// grow the map without end.
constexpr std::size_t kAddressesBeforePruning = 4096;

}  // namespace

bool RequestWindow::admit(const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (seen_.size() >= kAddressesBeforePruning) forgetQuietAddresses(now);
  auto& times = seen_[address];
  while (!times.empty() && now - times.front() >= kWindow) times.pop_front();
  const bool admitted = times.size() < perMinute_;
  // Only the last perMinute_ times matter, which bounds the memory per address.
  if (times.size() >= perMinute_) times.pop_front();
  times.push_back(now);
  return admitted;
}

void RequestWindow::forgetQuietAddresses(Clock::time_point now) {
  for (auto it = seen_.begin(); it != seen_.end();) {
    if (it->second.empty() || now - it->second.back() >= kWindow) {
      it = seen_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace mqdz::service
