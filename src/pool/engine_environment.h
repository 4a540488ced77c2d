#pragma once

#include <string>
#include <vector>

namespace mqdz {

// The part of `environment` ("NAME=value" entries) an engine needs: its own settings (MQDZ_*),
// the temporary folder, fontconfig's overrides and a sanitizer's options. Nothing else reaches an
// engine or its gifsicle: no session addresses, tokens or home folder. Pure function.
std::vector<std::string> engineEnvironment(const std::vector<std::string>& environment);

}  // namespace mqdz
