#include "files/path_addresses.h"

#include <glib.h>

namespace mqdz::files {
namespace {

// The absolute local path of one address, "" when it names none.
std::string localPathOf(const std::string& uri) {
  g_autofree gchar* host = nullptr;
  g_autofree gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
  // A file on another machine is no path here.
  const bool local = host == nullptr || g_ascii_strcasecmp(host, "localhost") == 0;
  return path != nullptr && local && g_path_is_absolute(path) ? path : "";
}

}  // namespace

std::vector<std::string> localPathsFromUris(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const auto& uri : uris) {
    if (std::string path = localPathOf(uri); !path.empty()) paths.push_back(std::move(path));
  }
  return paths;
}

std::string pathToWire(const std::string& path) {
  if (g_utf8_validate_len(path.data(), path.size(), nullptr)) return path;
  g_autofree gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // Only a relative path has no address; it is not one the host hands out.
  return uri != nullptr ? std::string(uri) : path;
}

std::string pathFromWire(const std::string& text) {
  if (text.rfind("file:", 0) != 0) return text;
  return localPathOf(text);
}

}  // namespace mqdz::files
