#pragma once

#include <string>
#include <vector>

namespace mqdz::files {

// Paths and file:// addresses. Any thread; pure but for GLib's escaping.

// Absolute paths of the local files among the addresses of a text/uri-list (a drop, a copy in
// a file manager), in their order; addresses of another host or of no file are left out.
std::vector<std::string> localPathsFromUris(const std::vector<std::string>& uris);

// Paths cross the bridge as JSON text, which holds only UTF-8. A path that is UTF-8 crosses as
// itself; any other (a name made on a system with another encoding, like GBK) as its file://
// address, whose %XX escapes keep every byte. Paths given to the views are absolute, so an
// address is never taken for a path.
std::string pathToWire(const std::string& path);

// The path a wire text stands for; "" for an address that names no local file.
std::string pathFromWire(const std::string& text);

}  // namespace mqdz::files
