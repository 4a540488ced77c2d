#pragma once

// Which release the update check offers. Pure functions, any thread.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "vendor_service/store.h"

namespace mqdz::service {

struct CheckRequest {
  std::string deviceId;
  std::string productCode;
  std::string currentVersion;
  std::string platform;
  std::string arch;
  std::string channel;  // "stable" or "beta"
};

// Validates the client's body; failures are the reply's "msg".
Expected<CheckRequest> parseCheckRequest(std::string_view body, std::string_view product);

// The reply for request among the releases of its platform and architecture: the newest
// release its channel may see ("stable" sees stable ones, "beta" both), offered when newer
// than the running version; forced when any newer visible release is forced, so skipping a
// forced release still forces. Package names become filesBase + "/files/" + name; absolute
// addresses are kept. Keys in the order the client reads them.
nlohmann::ordered_json offerReply(const std::vector<Release>& releases, const CheckRequest& request,
                                  std::string_view filesBase);

// Percent-encodes every byte outside A-Z a-z 0-9 - . _ ~.
std::string encodePathElement(std::string_view text);

}  // namespace mqdz::service
