/*
 * Creates files and folders for tests and reads back their content, names and permission bits.
 * Writing failures throw, while a file that cannot be opened for reading yields a marker text that
 * an assertion can compare.
 */
#include "support/file_helpers.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace mqdz::files::testing {

namespace fs = std::filesystem;

void writeFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

void writeFile(const std::string& path, const Bytes& content) {
  writeFile(path, std::string(content.begin(), content.end()));
}

void makeFolder(const std::string& path) {
  fs::create_directories(path);
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream text;
  // An empty file sets failbit on text here, but str() still gives an empty string, distinct from
  // the marker.
  text << in.rdbuf();
  return text.str();
}

bool exists(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a dangling link counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

mode_t modeOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  // Drops the file type and keeps setuid, setgid and sticky: 0100644 becomes 0644.
  return info.st_mode & 07777;
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

Bytes bytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

}  // namespace mqdz::files::testing
