/*
 * Checks three text-level parts of SVG handling: the minifier, the lossy UTF-8 decoder and the
 * reading of an image's natural size. The minifier cases compare whole strings, so they fix what
 * stays as well as what goes. The size cases cover both the numbers and the exact error texts,
 * which tell a file that does not parse from one without a usable size.
 */
#include <gtest/gtest.h>

#include "base/utf8.h"
#include "engine/svg/svg.h"
#include "support/test_files.h"

namespace mqdz {
namespace {

struct MinifyCase {
  const char* name;
  std::string input;
  std::string expected;
};

// The steps remove comments, remove whitespace between tags, fold runs of whitespace and strip the
// ends. Comments go first: in the second case the space then stands before a left-over "-->" and
// is kept, whereas the other order would have removed it between the two comments.
TEST(MinifySvg, FollowsItsFourSteps) {
  const std::vector<MinifyCase> cases = {
      {"comment across lines", "<svg><!-- a\n b --><g/></svg>", "<svg><g/></svg>"},
      {"two comments, nearest end", "<a/><!--x--> <!--y-->--><b/>", "<a/> --><b/>"},
      {"unclosed comment stays", "<a/><!-- open", "<a/><!-- open"},
      {"space between tags", "<svg>\n  <g>\t</g>\r\n</svg>", "<svg><g></g></svg>"},
      {"runs fold to one space", "<text>a  \t b</text>", "<text>a b</text>"},
      {"single whitespace kept as is", "<text x=\"1\"\ny=\"2\">a\tb</text>",
       "<text x=\"1\"\ny=\"2\">a\tb</text>"},
      {"ends stripped", " \n<svg/>\n\n", "<svg/>"},
      {"two ideographic spaces become one ASCII space", "<text>a\u3000\u3000b</text>",
       "<text>a b</text>"},
      {"single ideographic space stays", "<text>a\u3000b</text>", "<text>a\u3000b</text>"},
      {"space between elements inside text removed",
       "<text><tspan>a</tspan> <tspan>b</tspan></text>",
       "<text><tspan>a</tspan><tspan>b</tspan></text>"},
      {"no-break and other unicode spaces", "<a>x\u00a0\u2003y</a>\u2028", "<a>x y</a>"},
      {"attribute values and style treated alike", "<style>a {  fill: red; }</style>",
       "<style>a { fill: red; }</style>"},
      {"comment removal joins tags", "<a>  <!-- c -->  <b/>", "<a><b/>"},
      {"non-space characters of other scripts untouched", "<t>汉字  ñ</t>", "<t>汉字 ñ</t>"},
  };
  for (const auto& c : cases) EXPECT_EQ(minifySvg(c.input), c.expected) << c.name;
}

TEST(Utf8Lossy, DropsTheBomAndReplacesInvalidSequences) {
  EXPECT_EQ(decodeUtf8Lossy(Bytes{0xEF, 0xBB, 0xBF, 'a'}), "a");
  EXPECT_EQ(decodeUtf8Lossy(Bytes{'a', 0xFF, 'b'}), "a\uFFFDb");
  // E6 B1 is the valid beginning of a three-byte sequence, so the two bytes together give one
  // U+FFFD, and the x that breaks it off is kept.
  EXPECT_EQ(decodeUtf8Lossy(Bytes{0xE6, 0xB1, 'x'}), "\uFFFDx");              // truncated sequence
  // A0 may not follow ED, so no two of these bytes belong together and each gives its own U+FFFD.
  EXPECT_EQ(decodeUtf8Lossy(Bytes{0xED, 0xA0, 0x80}), "\uFFFD\uFFFD\uFFFD");  // surrogate
  EXPECT_EQ(decodeUtf8Lossy(Bytes{0xE6, 0xB1, 0x89}), "\u6C49");
  EXPECT_EQ(decodeUtf8Lossy(Bytes{0xF0, 0x9F, 0x98}), "\uFFFD");  // cut at the end
}

// Absolute lengths win over the viewBox, with or without px. Where they are absent or are
// percentages of 100, the viewBox size is taken, and its 5 5 origin plays no part.
TEST(SvgNaturalSize, ReportsNaturalSize) {
  struct Case {
    const char* svg;
    int width, height;
  };
  const std::vector<Case> cases = {
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80"/>)", 120, 80},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="120px" height="80px" viewBox="0 0 10 10"/>)",
       120, 80},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 300 150"/>)", 300, 150},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="100%" height="100%" viewBox="5 5 64 32"/>)",
       64, 32},
  };
  for (const auto& c : cases) {
    auto size = svgNaturalSize(test::bytesOf(c.svg));
    ASSERT_TRUE(size.ok()) << c.svg << ": " << size.error();
    EXPECT_EQ(size->width, c.width) << c.svg;
    EXPECT_EQ(size->height, c.height) << c.svg;
  }
}

// The first three texts fail to parse, the third because its tag is never closed. The last two
// parse but have no size, or a width of 0.
TEST(SvgNaturalSize, FailsWithItsMessages) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "SVG 图片解码失败"},
      {"not xml at all", "SVG 图片解码失败"},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\"", "SVG 图片解码失败"},
      {R"(<svg xmlns="http://www.w3.org/2000/svg"/>)", "SVG 图片缺少有效尺寸"},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="10"/>)",
       "SVG 图片缺少有效尺寸"},
  };
  for (const auto& [svg, message] : cases) {
    auto size = svgNaturalSize(test::bytesOf(svg));
    ASSERT_FALSE(size.ok()) << svg;
    EXPECT_EQ(size.error(), message) << svg;
  }
}

// The file's content is itself a valid width, so an expanded entity would show up as 12345 in the
// result.
TEST(SvgNaturalSize, DoesNotReadExternalEntities) {
  test::TempDir dir;
  test::writeFile(dir / "secret.txt", test::bytesOf("12345"));
  // `/` binds tighter than `+`, so the file's path is joined before it is added to the text.
  const std::string svg =
      "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY w SYSTEM \"file://" + dir / "secret.txt" +
      "\">]><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"&w;\" height=\"10\"/>";
  auto size = svgNaturalSize(test::bytesOf(svg));
  // Either refused or sized without the entity; never 12345 pixels wide from the file.
  if (size.ok()) {
    EXPECT_NE(size->width, 12345);
  }
}

}  // namespace
}  // namespace mqdz
