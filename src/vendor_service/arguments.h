#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/expected.h"

namespace mqdz::service {

struct Arguments {
  std::map<std::string, std::string> values;  // "--name value"
  std::set<std::string> flags;                // "--name" alone
  std::vector<std::string> positional;
};

// Splits a command's arguments; options outside valueOptions and flagOptions are refused.
// Pure.
Expected<Arguments> parseArguments(const std::vector<std::string>& args,
                                   const std::set<std::string>& valueOptions,
                                   const std::set<std::string>& flagOptions);

}  // namespace mqdz::service
