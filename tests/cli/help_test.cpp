// Help is asked for, so it goes to stdout with status 0, and nothing is compressed or opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_run.h"

namespace mqdz {
namespace {

namespace fs = std::filesystem;
using namespace test;

TEST(Help, EveryWayOfAskingPrintsTheUsageOfWhatWasAsked) {
  const fs::path cli = MQDZ_CLI_PATH;
  const fs::path mqdz = cli.parent_path() / "mqdz";
  struct Case {
    fs::path program;
    std::vector<std::string> args;
    std::string usage;  // the usage line expected at the start of stdout
  };
  const Case cases[] = {
      {mqdz, {"--help"}, "用法:\n  mqdz process IN -o OUT"},
      {mqdz, {"-h"}, "用法:\n  mqdz process IN -o OUT"},
      {cli, {"--help"}, "用法:\n  mqdz process IN -o OUT"},
      {cli, {"compress", "--help"}, "用法: mqdz compress PATH..."},
      {mqdz, {"compress", "photo.jpg", "-h"}, "用法: mqdz compress PATH..."},
      {cli, {"process", "--help"}, "用法: mqdz process IN -o OUT"},
      {mqdz, {"process", "a.jpg", "-o", "b.jpg", "--help"}, "用法: mqdz process IN -o OUT"},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    SCOPED_TRACE(c.program.filename().string() + " " + c.args.back());
    const CliRun run = runProgram(c.program, c.args, temp.path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with(c.usage)) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::is_empty(temp.path)) << "help writes nothing";
  }
}

TEST(Help, AfterTheEndOfOptionsHelpIsAPath) {
  TempFolder temp;
  const CliRun run = runCli({"compress", "--", "--help"}, temp.path);
  // The one path does not exist: no image is found, and nothing fails.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("用法"), std::string::npos) << run.out;
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_EQ(run.lines[0]["files"], 0);
}

}  // namespace
}  // namespace mqdz
