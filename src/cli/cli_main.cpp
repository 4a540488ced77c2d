/*
 * Runs the command-line role: it sets the language before any text is shown, then dispatches on
 * argv[1] and passes on the exit status of the command it ran. Requested help goes to stdout with
 * status 0, while a missing or unknown command puts the same usage on stderr with status 2.
 */
#include "cli/cli_main.h"

#include <iostream>
#include <string>

#include "base/translate.h"
#include "base/version_stamp.h"
#include "cli/compress_command.h"
#include "cli/process_arguments.h"
#include "cli/process_command.h"

namespace mqdz::cli {
namespace {

// N_ leaves the text as written, because this constant exists before a language is chosen; runCli
// translates it with _() when printing.
constexpr const char* kUsage =
    N_("用法:\n"
       "  mqdz process IN -o OUT [--quality N] [--gif-colors N] [--ops JSON] [--initial-size "
       "WxH]\n"
       "  mqdz compress PATH... [-o DIR] [--quality N] [--png-quality N] [--gif-colors N]\n"
       "                [--min-saving PCT] [--max-edge PX] [--keep-metadata] [--keep-folders]\n"
       "                [--json]\n"
       "  mqdz --version\n"
       "  mqdz --help\n"
       "mqdz-cli 与 mqdz 相同。\n");

// Help anywhere among a command's options; after "--" every argument is a path.
bool asksForHelp(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") return false;
    if (isHelp(arg)) return true;
  }
  return false;
}

}  // namespace

bool isHelp(std::string_view argument) {
  return argument == "-h" || argument == "--help";
}

bool isCommand(std::string_view argument) {
  // A name added here also needs a branch in runCli, or it ends in the usage with status 2.
  return argument == "process" || argument == "compress" || argument == "--version" ||
         isHelp(argument);
}

bool usesEngines(std::string_view argument) {
  return argument == "process" || argument == "compress";
}

int runCli(int argc, char** argv, const EngineProcess::Starter& startEngine) {
  // The command line speaks the terminal's language.
  useLanguage(systemLanguage());
  if (argc < 2) {
    std::cerr << _(kUsage);
    return 2;
  }
  const std::string command = argv[1];
  if (command == "--version") {
    std::cout << versionStamp() << "\n";
    return 0;
  }
  if (isHelp(command)) {
    std::cout << _(kUsage);
    return 0;
  }
  if (usesEngines(command)) {
    // argc is at least 2 here, so the count left after program and command cannot be negative.
    // Help is answered before the command parses anything or starts engines.
    if (asksForHelp(argc - 2, argv + 2)) {
      std::cout << (command == "process" ? _(kProcessUsage) : _(kCompressUsage));
      return 0;
    }
    // usesEngines lets through just two names, so whatever is not "process" is "compress"; a third
    // name there would need its own case here.
    return command == "process" ? runProcessCommand(argc - 2, argv + 2, startEngine)
                                : runCompressCommand(argc - 2, argv + 2, startEngine);
  }
  std::cerr << _(kUsage);
  return 2;
}

}  // namespace mqdz::cli
