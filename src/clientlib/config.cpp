/*
 * Assembles the client's settings, looking up the server address afresh on each call.
 */
#include "clientlib/config.h"

#include <cstdlib>
#include <utility>

namespace mqdz::client {

std::string serverURLSetting() {
  const char* fromEnvironment = std::getenv("MQDZ_SERVER_URL");
  // Returning a std::string copies the text, which a later change to the environment could
  // invalidate.
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
  return MQDZ_SERVER_URL_DEFAULT;
}

ClientConfig defaultClientConfig(std::string currentVersion) {
  return ClientConfig{"mqdz", serverURLSetting(), "mqdz", std::move(currentVersion)};
}

}  // namespace mqdz::client
