#include "update/offered_update.h"

namespace mqdz::update {

void OfferedUpdate::remember(const UpdateCheckResult& reply) {
  std::lock_guard lock(mutex_);
  if (reply.hasUpdate) {
    offer_ = reply;
  } else {
    offer_.reset();
  }
}

Expected<UpdateCheckResult> OfferedUpdate::match(const std::string& url,
                                                 const std::string& sha256) const {
  std::lock_guard lock(mutex_);
  if (!offer_ || offer_->downloadURL != url || offer_->sha256 != sha256) return fail(kNotOffered);
  return *offer_;
}

}  // namespace mqdz::update
