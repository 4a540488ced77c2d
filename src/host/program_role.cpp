/*
 * Picks the role from the last component of the start path, so /usr/bin/mqdz-cli counts as
 * mqdz-cli, and otherwise from the first argument.
 */
#include "host/program_role.h"

#include "cli/cli_main.h"

namespace mqdz {

ProgramRole programRole(std::string_view argument0, std::string_view firstArgument) {
  const std::size_t slash = argument0.find_last_of('/');
  const std::string_view name =
      slash == std::string_view::npos ? argument0 : argument0.substr(slash + 1);
  if (name == "mqdz-engine") return ProgramRole::Engine;
  if (name == "mqdz-cli" || cli::isCommand(firstArgument)) return ProgramRole::CommandLine;
  return ProgramRole::Window;
}

}  // namespace mqdz
