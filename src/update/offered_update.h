#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "base/expected.h"
#include "update/update_check.h"

namespace mqdz::update {

inline constexpr const char* kNotOffered = "这不是服务提供的更新，未下载";

// The offer this process last received from the service. An update installs only that offer,
// so that a page cannot make the program fetch and run a package of its choosing.
// The host owns one; every member is safe from any thread.
class OfferedUpdate {
 public:
  // A reply without an update withdraws the last offer.
  void remember(const UpdateCheckResult& reply);
  // The offer whose address and hash these are; fails with kNotOffered otherwise.
  Expected<UpdateCheckResult> match(const std::string& url, const std::string& sha256) const;

 private:
  mutable std::mutex mutex_;
  std::optional<UpdateCheckResult> offer_;
};

}  // namespace mqdz::update
