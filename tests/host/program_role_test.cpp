#include "host/program_role.h"

#include <gtest/gtest.h>

namespace mqdz {
namespace {

TEST(ProgramRole, TheNameOrTheFirstArgumentPicksTheRole) {
  struct Case {
    const char* argument0;
    const char* firstArgument;
    ProgramRole expected;
  };
  const Case cases[] = {
      {"/usr/bin/mqdz", "", ProgramRole::Window},
      {"mqdz", "/home/u/photo.jpg", ProgramRole::Window},
      // A file that happens to be named like a command is opened when given by its path.
      {"mqdz", "./process", ProgramRole::Window},
      {"mqdz", "--svg-lane", ProgramRole::Window},
      {"/usr/bin/mqdz", "process", ProgramRole::CommandLine},
      {"mqdz", "compress", ProgramRole::CommandLine},
      {"mqdz", "--version", ProgramRole::CommandLine},
      {"/usr/bin/mqdz", "--help", ProgramRole::CommandLine},
      {"mqdz", "-h", ProgramRole::CommandLine},
      {"/usr/bin/mqdz-cli", "", ProgramRole::CommandLine},
      {"mqdz-cli", "photo.jpg", ProgramRole::CommandLine},
      {"mqdz-engine", "--engine", ProgramRole::Engine},
      {"/build/src/host/mqdz-engine", "--svg-lane", ProgramRole::Engine},
      {"mqdz-engine", "process", ProgramRole::Engine},
      {"/opt/mqdz-engine/mqdz", "", ProgramRole::Window},  // only the file's own name counts
  };
  for (const Case& c : cases) {
    EXPECT_EQ(programRole(c.argument0, c.firstArgument), c.expected)
        << c.argument0 << " " << c.firstArgument;
  }
}

}  // namespace
}  // namespace mqdz
