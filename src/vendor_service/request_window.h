#pragma once

// How many requests each client address may make per minute: a sliding window of the last
// minute's request times per address, in memory (a restart forgets it).

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace mqdz::service {

inline constexpr std::size_t kRequestsPerMinute = 120;

class RequestWindow {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RequestWindow(std::size_t perMinute = kRequestsPerMinute) : perMinute_(perMinute) {}

  // Counts a request from address at now and says whether it is within the limit; a refused
  // request counts too, so a client that keeps hammering stays refused. Any thread (the
  // server's workers share one window).
  bool admit(const std::string& address, Clock::time_point now);

 private:
  void forgetQuietAddresses(Clock::time_point now);

  std::mutex mutex_;
  const std::size_t perMinute_;
  std::unordered_map<std::string, std::deque<Clock::time_point>> seen_;
};

}  // namespace mqdz::service
