#include "base/text.h"

#include <gtest/gtest.h>

namespace mqdz {
namespace {

TEST(TrimSpace, RemovesAsciiAndUnicodeBlanksOnlyAtTheEnds) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {"  abc  ", "abc"},
      {"\t\n\v\f\r x \r\n", "x"},
      {"a b", "a b"},
      {"\u3000中文\u3000", "中文"},        // ideographic space
      {"\u00a0a\u00a0", "a"},              // no-break space
      {"\u2003x\u205f\u2028", "x"},        // em space, medium mathematical space, line separator
      {"\u0085y\u202f", "y"},              // next line, narrow no-break space
      {"中", "中"},                        // a multibyte letter at the end is not a blank
      {"\xff \xfe", "\xff \xfe"},          // bytes that are no UTF-8 stay
      {"\u200bz\u200b", "\u200bz\u200b"},  // zero width space is not white space
      {"  /a b/c.png \t\r\n", "/a b/c.png"},
      {"\u3000", ""},
      {"a\u3000b", "a\u3000b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimSpace(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(CountCodePoints, CountsCharactersNotBytes) {
  struct Case {
    const char* input;
    std::size_t expected;
  };
  const Case cases[] = {
      {"", 0},          {"abc", 3},      {"一二三", 3},
      {"😀😀", 2},        {"\xff\xfe", 2},  // each stray byte counts once
      {"a\xe4\xb8", 3},                   // a cut sequence: its bytes count one by one
  };
  for (const auto& c : cases) {
    EXPECT_EQ(countCodePoints(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(EndsWithIgnoringCase, ComparesAsciiLettersOnly) {
  EXPECT_TRUE(endsWithIgnoringCase("PKG.ZIP", ".zip"));
  EXPECT_TRUE(endsWithIgnoringCase("a.AppImage", ".appimage"));
  EXPECT_FALSE(endsWithIgnoringCase("zip", ".zip"));
  EXPECT_FALSE(endsWithIgnoringCase("a.zip.txt", ".zip"));
}

}  // namespace
}  // namespace mqdz
