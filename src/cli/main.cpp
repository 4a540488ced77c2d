/*
 * Picks the subcommand named by the first argument and hands it only the arguments after that
 * name; its return value becomes the exit status. A missing or unknown command prints the usage on
 * stderr and exits with 2.
 */
#include <cstring>
#include <iostream>
#include <string>

#include "cli/compress_command.h"
#include "cli/process_command.h"

namespace {

constexpr const char* kUsage =
    "用法:\n"
    "  mqdz-cli process IN -o OUT [--quality N] [--gif-colors N] [--ops JSON] [--initial-size "
    "WxH]\n"
    "  mqdz-cli compress PATH... [-o DIR] [--quality N]\n"
    "  mqdz-cli --version\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string command = argv[1];
  if (command == "--version") {
    std::cout << MQDZ_VERSION << "\n";
    return 0;
  }
  if (command == "process") return mqdz::cli::runProcessCommand(argc - 2, argv + 2);
  if (command == "compress") return mqdz::cli::runCompressCommand(argc - 2, argv + 2);
  std::cerr << kUsage;
  return 2;
}
