#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace mqdz::test {

// A fresh folder, removed with everything in it.
struct TempFolder {
  std::filesystem::path path;
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

struct CliRun {
  int status = -1;                    // exit status; -1 when it did not start or was killed
  std::string out;                    // stdout
  std::vector<nlohmann::json> lines;  // stdout, one JSON value per line
  std::string err;                    // stderr
};

// Runs mqdz-cli with `args` in `workingDir`, no shell; `environment` entries ("NAME=value") are
// added to this process's environment, replacing a variable of the same name.
CliRun runCli(const std::vector<std::string>& args, const std::filesystem::path& workingDir,
              const std::vector<std::string>& environment = {});

// Runs `program` (started under its own path as argv[0]) like runCli.
CliRun runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const std::filesystem::path& workingDir,
                  const std::vector<std::string>& environment = {});

// Runs mqdz-cli with `args` in `workingDir` on a new pseudo-terminal of `columns` columns, as a
// person would at a terminal: stdin, stdout and stderr are the terminal. `out` holds everything
// the terminal received (line ends as "\r\n"); `err` stays empty.
CliRun runCliOnTerminal(const std::vector<std::string>& args,
                        const std::filesystem::path& workingDir, unsigned short columns = 120);

void copyFixture(const std::string& fixture, const std::filesystem::path& to);
void writeText(const std::filesystem::path& to, const std::string& text);
Bytes readBytes(const std::filesystem::path& path);

}  // namespace mqdz::test
