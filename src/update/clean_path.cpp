/*
 * Splits a path at its slashes, keeps the surviving elements on a stack and joins them again,
 * without looking at the file system.
 */
#include "update/clean_path.h"

#include <vector>

namespace mqdz::update {

std::string cleanPath(std::string_view path) {
  bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> elements;
  std::size_t leadingUps = 0;  // ".." elements that a relative path cannot resolve
  std::size_t start = 0;
  // At start == size the last pass sees an empty element, which is skipped.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view element = path.substr(start, end - start);
    start = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      // Only elements above the kept ".." ones can be popped: "a/../../b" pops "a", keeps the
      // second ".." and gives "../b".
      if (elements.size() > leadingUps) {
        elements.pop_back();
      } else if (!rooted) {
        elements.push_back(element);
        ++leadingUps;
      }
      continue;
    }
    elements.push_back(element);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out += '/';
    out += elements[i];
  }
  return out.empty() ? "." : out;
}

}  // namespace mqdz::update
