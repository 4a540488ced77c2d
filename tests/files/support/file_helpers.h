#pragma once

#include <sys/types.h>

#include <string>

#include "base/bytes.h"
#include "tests/support/temp_dir.h"

namespace mqdz::files::testing {

using test::TempDir;

// Writes a file, creating missing folders on the way.
void writeFile(const std::string& path, const std::string& content);
void writeFile(const std::string& path, const Bytes& content);
void makeFolder(const std::string& path);
// The whole file as text; "<missing>" when it cannot be read.
std::string readText(const std::string& path);
bool exists(const std::string& path);
// Permission bits of what path names (links followed).
mode_t modeOf(const std::string& path);
// Names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder);
Bytes bytesOf(const std::string& text);

}  // namespace mqdz::files::testing
