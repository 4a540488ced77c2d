#pragma once

#include <memory>
#include <string>

#include "clientlib/api_client.h"
#include "host/app.h"
#include "host/bridge.h"

namespace mqdz {

// CheckAppUpdate, StartAppUpdate and SubmitWish on the service client, each on its call's own
// thread. StartAppUpdate installs only the offer the last CheckAppUpdate answered (same address
// and hash), else fails with update::kNotOffered and downloads nothing; packages must carry a
// manifest signed by `publicKey` (base64 Ed25519) that fits this program. With an empty key the
// check is still sent but never offers anything (logged once). The update task reports
// through App's context (its events reach the page) and ends the process once the new version
// has started.
void addUpdateMethods(MethodTable& table, std::shared_ptr<App> app,
                      std::shared_ptr<const client::APIClient> client, std::string publicKey);

}  // namespace mqdz
