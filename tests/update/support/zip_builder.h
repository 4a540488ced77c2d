#pragma once

#include <string>
#include <vector>

namespace mqdz::test {

struct ZipEntry {
  std::string name;  // stored as given, "../" and all
  std::string content;
  bool folder = false;
};

// Writes a ZIP archive holding entries in the given order.
void writeZip(const std::string& path, const std::vector<ZipEntry>& entries);

}  // namespace mqdz::test
