#pragma once

#include <filesystem>
#include <string>

#include "base/bytes.h"
#include "tests/support/temp_dir.h"

namespace mqdz::test {

std::filesystem::path fixturePath(const std::string& relative);
Bytes readFile(const std::filesystem::path& path);
Bytes readFixture(const std::string& relative);
void writeFile(const std::filesystem::path& path, ByteView bytes);
Bytes bytesOf(const std::string& text);

// Runs argv (no shell) and returns its exit status; stdout is written to `out` when given.
int runProgram(const std::vector<std::string>& argv, std::string* out = nullptr);

}  // namespace mqdz::test
