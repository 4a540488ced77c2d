#pragma once

#include <functional>
#include <string>

#include "host/bridge_values.h"

namespace mqdz {

// What the window shell hands to App at start-up. Only plain functions, so that App and its
// methods never see the toolkit.
struct Context {
  // Sends an event to the page. Any thread; the shell carries it to the main thread.
  std::function<void(const std::string& name, const Json& payload)> emit;
};

}  // namespace mqdz
