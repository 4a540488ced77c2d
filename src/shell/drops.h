#pragma once

#include <string>
#include <vector>

namespace mqdz::shell {

// Absolute paths of the local files among the URIs of a text/uri-list, in their order;
// addresses that name no local file are left out. Any thread.
std::vector<std::string> pathsFromUris(const std::vector<std::string>& uris);

}  // namespace mqdz::shell
