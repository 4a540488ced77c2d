#pragma once

#include <string_view>

namespace mqdz {

// The one program file carries every role; how it was started picks one.
enum class ProgramRole { Window, CommandLine, Engine };

// Engine when started under the name "mqdz-engine" (the pool starts the program that way; the
// window never shows that name), command line when started as "mqdz-cli" or when the first
// argument is a command ("process", "compress", "--version", "-h", "--help"), the window otherwise:
// its arguments are files to open. `firstArgument` is empty when there is none. Any thread.
ProgramRole programRole(std::string_view argument0, std::string_view firstArgument);

}  // namespace mqdz
