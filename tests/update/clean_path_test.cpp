/*
 * Checks that paths are cleaned from their text alone: ".." removes the name before it, stays when
 * a relative path has none left, and vanishes at the root. So a/../../b gives ../b, but /../a
 * gives /a.
 */
#include "update/clean_path.h"

#include <gtest/gtest.h>

namespace mqdz::update {
namespace {

TEST(CleanPath, ResolvesLexically) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"", "."},
      {".", "."},
      {"a/b", "a/b"},
      {"a//b///c/", "a/b/c"},
      {"./a/./b/.", "a/b"},
      {"a/../b", "b"},
      {"a/b/../../c", "c"},
      {"a/..", "."},
      {"../a", "../a"},
      {"../../a/../b", "../../b"},
      {"a/../../b", "../b"},
      {"/", "/"},
      {"/../a", "/a"},
      {"/a/b/../..", "/"},
      {"//x//", "/x"},
      {"a..b/c", "a..b/c"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanPath(c.input), c.expected) << "input: " << c.input;
}

}  // namespace
}  // namespace mqdz::update
