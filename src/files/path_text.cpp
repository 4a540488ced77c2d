/*
 * Splits and joins paths purely as text, without looking at the disk or resolving "." and "..".
 */
#include "files/path_text.h"

namespace mqdz::files {

std::string lastElement(std::string_view path) {
  if (path.empty()) return "";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string parentFolder(std::string_view path) {
  // Trailing slashes are not skipped here: "a/b/" gives "a/b".
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string joinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // An empty folder adds no slash, which would make the name absolute.
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace mqdz::files
