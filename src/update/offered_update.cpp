/*
 * Asks the service for an update, blanks a reply this build or installation cannot take, and keeps
 * the outcome under a mutex for match to compare with later. Blanking instead of failing lets the
 * caller see a plain "no update".
 */
#include "update/offered_update.h"

#include <spdlog/spdlog.h>

#include "base/translate.h"
#include "update/install.h"
#include "update/replaceable.h"

namespace mqdz::update {

Expected<UpdateCheckResult> OfferedUpdate::check(const client::APIClient& client) {
  auto result = checkAppUpdate(client);
  // Returns before remember, so a failed request leaves the previous offer in place.
  if (!result) return result.failure();
  if (result->hasUpdate && publicKey_.empty()) {
    std::call_once(keyMissingLogged_,
                   [] { spdlog::warn(_("本程序构建时未内置更新公钥，不接受任何更新")); });
    *result = UpdateCheckResult{};
  }
  // The offer is the package manager's to take.
  if (result->hasUpdate) {
    auto program = programPath();
    if (program && !programReplaceable(*program)) {
      spdlog::info(fmt::runtime(_("程序由软件包管理器安装，不提供更新 {}")), result->latestVersion);
      *result = UpdateCheckResult{};
    }
  }
  // Runs for blanked replies too, which drops an earlier offer.
  remember(*result);
  return result;
}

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
  if (!offer_ || offer_->downloadURL != url || offer_->sha256 != sha256)
    return fail(_(kNotOffered));
  // The copy is made while the lock is held.
  return *offer_;
}

}  // namespace mqdz::update
