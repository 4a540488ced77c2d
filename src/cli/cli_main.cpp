#include "cli/cli_main.h"

#include <iostream>
#include <string>

#include "base/version_stamp.h"
#include "cli/compress_command.h"
#include "cli/process_command.h"

namespace mqdz::cli {
namespace {

constexpr const char* kUsage =
    "用法:\n"
    "  mqdz process IN -o OUT [--quality N] [--gif-colors N] [--ops JSON] [--initial-size "
    "WxH]\n"
    "  mqdz compress PATH... [-o DIR] [--quality N]\n"
    "  mqdz --version\n"
    "mqdz-cli 与 mqdz 相同。\n";

}  // namespace

bool isCommand(std::string_view argument) {
  return argument == "process" || argument == "compress" || argument == "--version";
}

int runCli(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string command = argv[1];
  if (command == "--version") {
    std::cout << versionStamp() << "\n";
    return 0;
  }
  if (command == "process") return runProcessCommand(argc - 2, argv + 2);
  if (command == "compress") return runCompressCommand(argc - 2, argv + 2);
  std::cerr << kUsage;
  return 2;
}

}  // namespace mqdz::cli
