#pragma once

#include <string>

namespace mqdz::client {

// What the service client copies at creation; never changed afterwards.
struct ClientConfig {
  std::string productCode;     // sent as "productCode"
  std::string serverURL;       // base address of the service, http(s)
  std::string configDir;       // folder name inside the per-user configuration folder
  std::string currentVersion;  // sent as "currentVersion"; decides the update channel
};

// The service base address: the environment variable MQDZ_SERVER_URL when set and not empty,
// else the build setting MQDZ_SERVER_URL. Reads the environment: call at start-up, before
// other threads could change it.
std::string serverURLSetting();

// The configuration of this program: product "mqdz", folder "mqdz", serverURLSetting() and
// the given version. Same thread rule as serverURLSetting.
ClientConfig defaultClientConfig(std::string currentVersion);

}  // namespace mqdz::client
