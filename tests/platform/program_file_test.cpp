/*
 * Checks that the path reported for the running program is absolute, names a regular file and,
 * once symlinks are resolved, equals the test binary's place in the build tree.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/platform.h"

namespace mqdz {
namespace {

TEST(Platform, ExecutablePathIsTheAbsolutePathOfThisTestProgram) {
  auto path = platform::executablePath();
  ASSERT_TRUE(path) << path.error();
  std::filesystem::path p(*path);
  EXPECT_TRUE(p.is_absolute());
  EXPECT_EQ(p.filename(), "platform_tests");
  EXPECT_TRUE(std::filesystem::is_regular_file(p));
  EXPECT_EQ(std::filesystem::path(MQDZ_BINARY_DIR) / "tests/platform/platform_tests",
            std::filesystem::canonical(p));
}

}  // namespace
}  // namespace mqdz
