#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "base/expected.h"
#include "base/translate.h"
#include "clientlib/api_client.h"
#include "update/update_check.h"

namespace mqdz::update {

inline constexpr const char* kNotOffered = N_("这不是服务提供的更新，未下载");

// The offer this process last received from the service. An update installs only that offer,
// so that a page cannot make the program fetch and run a package of its choosing.
// The host owns one; every member is safe from any thread.
class OfferedUpdate {
 public:
  // publicKey: the Ed25519 key (base64) this build checks manifests with; "" for a build made
  // without one, which takes no offer.
  explicit OfferedUpdate(std::string publicKey = "") : publicKey_(std::move(publicKey)) {}

  // The host's CheckAppUpdate: asks the service (always, so that the device id is made and the
  // service sees this device) and remembers what this program may take. The offer is withdrawn
  // (hasUpdate false, all else empty) when the build has no public key (logged the first time)
  // or a package manager owns the program (logged). Fails like update::checkAppUpdate. Runs on
  // the thread serving the call.
  Expected<UpdateCheckResult> check(const client::APIClient& client);

  // A reply without an update withdraws the last offer.
  void remember(const UpdateCheckResult& reply);
  // The offer whose address and hash these are; fails with kNotOffered otherwise.
  Expected<UpdateCheckResult> match(const std::string& url, const std::string& sha256) const;

 private:
  const std::string publicKey_;
  std::once_flag keyMissingLogged_;
  mutable std::mutex mutex_;
  std::optional<UpdateCheckResult> offer_;
};

}  // namespace mqdz::update
