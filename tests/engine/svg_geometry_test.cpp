/*
 * Checks how the root tag of an SVG is rewritten for a crop or a resize, with text going in and
 * text coming out. The tables compare whole results, so attribute order, spacing and untouched
 * text count as much as the numbers. The viewBox cases rest on one calculation: the viewBox size
 * divided by the source size gives the units per source pixel, and these scale the region. The
 * last test takes setSvgAttribute alone and shows the replace-or-insert rule that also shapes the
 * expected tags of the rewrites.
 */
#include "engine/svg/svg_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mqdz {
namespace {

// One rewrite. `region` is in source pixels, while `newSize` is what width and height are set to.
// A crop has a region smaller than `source`; a plain resize has one that starts at 0, 0 and covers
// it all.
struct RewriteCase {
  const char* what;
  std::string text;
  Size source;
  Size newSize;
  Box region;
  std::string expected;
};

// A 400 x 200 viewBox on a 200 x 100 source has 2 units per pixel, so the region 50,25 100x50
// becomes "100 50 200 100". In the rounding case 100 / 300 units per pixel turn 1 into 0.3333 and
// 100 into 33.3333.
TEST(RewriteSvgGeometry, RewritesTheRootTag) {
  // A missing attribute goes directly behind the tag name, with width set first, then height, then
  // viewBox. From a bare "<svg>" each one pushes the earlier ones to the right, which leaves
  // viewBox, height, width. An attribute already there keeps its place.
  const std::vector<RewriteCase> cases = {
      {"crop moves the viewBox onto the region",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100" viewBox="0 0 400 200"><rect width="5"/></svg>)",
       {200, 100},
       {100, 50},
       {50, 25, 100, 50},
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50" viewBox="100 50 200 100"><rect width="5"/></svg>)"},
      {"crop without viewBox inserts one first",
       R"(<svg width="200" height="100"></svg>)",
       {200, 100},
       {100, 50},
       {10, 20, 100, 50},
       R"(<svg viewBox="10 20 100 50" width="100" height="50"></svg>)"},
      {"crop scale rounded to four decimals",
       R"(<svg viewBox="0 0 100 100"/>)",
       {300, 300},
       {100, 100},
       {1, 1, 100, 100},
       R"(<svg height="100" width="100" viewBox="0.3333 0.3333 33.3333 33.3333"/>)"},
      {"resize keeps the viewBox numbers",
       R"(<svg width="200" height="100" viewBox="0 0 400 200"/>)",
       {200, 100},
       {100, 50},
       {0, 0, 200, 100},
       R"(<svg width="100" height="50" viewBox="0 0 400 200"/>)"},
      {"resize without viewBox adds the source size",
       R"(<svg width="200" height="100"/>)",
       {200, 100},
       {100, 50},
       {0, 0, 200, 100},
       R"(<svg viewBox="0 0 200 100" width="100" height="50"/>)"},
      {"same size rewrites only width and height",
       R"(<svg width='200px' height="100" viewBox="5 5 10 10"/>)",
       {200, 100},
       {200, 100},
       {0, 0, 200, 100},
       R"(<svg width="200" height="100" viewBox="5 5 10 10"/>)"},
      {"upper-case tag gets a lower-case name and width first",
       R"(<SVG viewBox="0 0 10 10" height="10"></SVG>)",
       {10, 10},
       {20, 20},
       {0, 0, 10, 10},
       R"(<svg width="20" viewBox="0 0 10 10" height="20"></SVG>)"},
      {"viewBox with commas is written back with spaces",
       R"(<svg width="200" height="100" viewBox="0,0,400,200"/>)",
       {200, 100},
       {100, 50},
       {50, 25, 100, 50},
       R"(<svg width="100" height="50" viewBox="100 50 200 100"/>)"},
      {"attributes inserted one after another come out reversed",
       "<svg>",
       {200, 100},
       {100, 50},
       {10, 20, 100, 50},
       R"(<svg viewBox="10 20 100 50" height="50" width="100">)"},
      {"text around the root tag is kept",
       "<?xml version=\"1.0\"?>\n<!-- svg -->\n<svg\n  width=\"4\"\n  height=\"2\">"
       "<svg width=\"9\"/></svg>\n",
       {4, 2},
       {8, 4},
       {0, 0, 4, 2},
       "<?xml version=\"1.0\"?>\n<!-- svg -->\n<svg viewBox=\"0 0 4 2\"\n  width=\"8\"\n  "
       "height=\"4\"><svg width=\"9\"/></svg>\n"},
      {"names that only start with svg are skipped",
       R"(<svgx a="1"><svg_b/><svg width="3" height="3"><svgx/>)",
       {3, 3},
       {6, 6},
       {0, 0, 3, 3},
       R"(<svgx a="1"><svg_b/><svg viewBox="0 0 3 3" width="6" height="6"><svgx/>)"},
      // A value spanning lines is not recognised as a viewBox, so a second one goes in front.
      {"a viewBox over two lines is not found",
       "<svg width=\"200\" height=\"100\" viewBox=\"0 0\n400 200\">",
       {200, 100},
       {100, 50},
       {50, 25, 100, 50},
       "<svg viewBox=\"50 25 100 50\" width=\"100\" height=\"50\" viewBox=\"0 0\n400 200\">"},
      {"spaces around = and a single-quoted viewBox",
       "<svg width = '200' height\t=\t\"100\" viewBox = '0 0 400 200' >",
       {200, 100},
       {100, 50},
       {50, 25, 100, 50},
       R"(<svg width="100" height="50" viewBox="100 50 200 100" >)"},
      {"preserveAspectRatio is left alone",
       R"(<svg preserveAspectRatio="none" width="10" height="10"/>)",
       {10, 10},
       {5, 5},
       {0, 0, 10, 10},
       R"(<svg viewBox="0 0 10 10" preserveAspectRatio="none" width="5" height="5"/>)"},
  };
  for (const auto& c : cases) {
    const auto out = rewriteSvgGeometry(c.text, c.source, c.newSize, c.region);
    // This has to be an ASSERT, as the next line reads the value. It ends the test at the first
    // row that fails, while a mere difference in the text lets the later rows run.
    ASSERT_TRUE(out.ok()) << c.what << ": " << out.error();
    EXPECT_EQ(*out, c.expected) << c.what;
  }
}

// The tag's own viewBox is used only when it holds exactly four finite numbers; otherwise the
// source size stands in (here 200 x 100, cropped to 50,25 100x50 at scale 1).
TEST(RewriteSvgGeometry, ReadsOnlyValidViewBoxes) {
  // The accepted lists all read as 0 0 400 200 and so give doubled numbers. Several commas in a
  // row still separate two numbers, and no-break or ideographic spaces and a BOM count as
  // whitespace. A comma at either end, a unit, a double sign or 1e999, which overflows to
  // infinity, rejects the whole list.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"0 0 400 200", "100 50 200 100"},
      {"  0 , 0\t400\t\v\f 200 ", "100 50 200 100"},
      {"\xC2\xA0"
       "0 0 400\xE3\x80\x80"
       "200\xEF\xBB\xBF",
       "100 50 200 100"},
      {"0,,0 ,400, 200", "100 50 200 100"},
      {"+0 -0 4e2 2E2", "100 50 200 100"},
      {".0 0. 400 200", "100 50 200 100"},
      {"0 0 400", "50 25 100 50"},
      {"0 0 400 200 5", "50 25 100 50"},
      {",0 0 400 200", "50 25 100 50"},
      {"0 0 400 200,", "50 25 100 50"},
      {"0 0 400 200px", "50 25 100 50"},
      {"0 0 Infinity 200", "50 25 100 50"},
      {"0 0 1e999 200", "50 25 100 50"},
      {"a b c d", "50 25 100 50"},
      {"", "50 25 100 50"},
      {"0 0 +-4 200", "50 25 100 50"},
  };
  for (const auto& [viewBox, expected] : cases) {
    // The tag has all three attributes, so each is replaced in place and the order is fixed. That
    // holds for a rejected or empty viewBox too: a second one inserted in front would fail the
    // comparison.
    const std::string text = R"(<svg width="200" height="100" viewBox=")" + viewBox + R"(">)";
    const auto out = rewriteSvgGeometry(text, {200, 100}, {100, 50}, {50, 25, 100, 50});
    ASSERT_TRUE(out.ok()) << viewBox;
    EXPECT_EQ(*out, R"(<svg width="100" height="50" viewBox=")" + expected + R"(">)")
        << '"' << viewBox << '"';
  }
}

// x and y of the viewBox pass through unchanged when the region starts at 0, 0, so they show
// the number formatting alone. Rounding goes by the exact value of the double.
TEST(RewriteSvgGeometry, WritesNumbersInShortestForm) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2.5", "2.5"},
      {"7.0000", "7"},
      {"123456789", "123456789"},
      {"1.23456", "1.2346"},
      {"0.99999", "1"},
      {"0.03125", "0.0313"},    // an exact half, away from zero
      {"-0.03125", "-0.0313"},  // likewise below zero
      {"0.00005", "0.0001"},    // the double lies just above the half
      {"2.00005", "2"},         // the double lies just below the half
      {"99.99995", "99.9999"},  // times 10000 it would look like a half
      {"-0.00004", "0"},        // no "-0"
      {"-12.5", "-12.5"},
  };
  for (const auto& [number, expected] : cases) {
    const std::string text = R"(<svg viewBox=")" + number + R"( 0 10 10">)";
    // The new size differs from the source on purpose. With size and region both unchanged the
    // viewBox is left as it was written, and no number would be formatted. The scale is 10 / 10 =
    // 1.
    const auto out = rewriteSvgGeometry(text, {10, 10}, {20, 20}, {0, 0, 10, 10});
    ASSERT_TRUE(out.ok()) << number;
    // Neither width nor height was in the tag, so height, inserted second, stands in front.
    EXPECT_EQ(*out, R"(<svg height="20" width="20" viewBox=")" + expected + R"( 0 10 10">)")
        << number;
  }
  // A negative zero scale still writes plain zeros.
  const auto zero =
      rewriteSvgGeometry(R"(<svg viewBox="0 0 -0 -0">)", {10, 10}, {20, 20}, {0, 0, 10, 10});
  ASSERT_TRUE(zero.ok());
  // -0 is a finite number, so the list is accepted; -0 / 10 * 10 is -0 again, and its sign is
  // dropped.
  EXPECT_EQ(*zero, R"(<svg height="20" width="20" viewBox="0 0 0 0">)");
}

// A start tag needs "<" with the name svg right behind it, a name that ends there, and a ">" later
// on. Each text lacks at least one of these.
TEST(RewriteSvgGeometry, FailsWithoutAnSvgStartTag) {
  // The last text offers 1,048,576 places where a tag could start and no ">" at all, so a search
  // that scanned the rest again from each of them would take quadratic time.
  const std::vector<std::string> texts = {
      "",
      "<html><body/></html>",
      "<svg width=\"1\"",
      "<svgx/>",
      "<svg_a>",
      "< svg>",
      "svg>",
      std::string(1 << 20, '<') + "svg",
  };
  for (const auto& text : texts) {
    const auto out = rewriteSvgGeometry(text, {10, 10}, {5, 5}, {0, 0, 10, 10});
    // Only the start is printed, since one of the texts is a megabyte long.
    ASSERT_FALSE(out.ok()) << text.substr(0, 40);
    EXPECT_EQ(out.error(), "无效的 SVG 文件") << text.substr(0, 40);
  }
}

TEST(RewriteSvgGeometry, FailsWhenTheScaleIsUndefined) {
  // The first row divides 10 by a width of 0. In the second the source size stands in for the
  // viewBox, so the height gives 0 / 0. In the third the scale is 1e308 / 10 = 1e307, and x
  // becomes 1.79e308 + 1e307 = 1.89e308, above the largest double of about 1.797e308.
  const std::vector<std::pair<Size, std::string>> cases = {
      {{0, 100}, R"(<svg viewBox="0 0 10 10">)"},
      {{100, 0}, R"(<svg>)"},
      {{10, 10}, R"(<svg viewBox="1.79e308 0 1e308 10">)"},  // the new numbers overflow
  };
  for (const auto& [source, text] : cases) {
    // The region starts at 1, 1 so that the scale enters x; from 0 the third row would stay
    // finite.
    const auto out = rewriteSvgGeometry(text, source, {5, 5}, {1, 1, 5, 5});
    ASSERT_FALSE(out.ok()) << text;
    EXPECT_EQ(out.error(), "SVG 图片缺少有效尺寸") << text;
  }
}

// Makes a search that backtracks or rescans show itself by its running time, and still checks the
// result byte for byte.
TEST(RewriteSvgGeometry, HandlesLargeDocuments) {
  // A 2 MB root tag full of near-misses for width, then 3 MB of content.
  std::string tag = "<svg";
  // Each piece has the name and the "=", but its value is unquoted, so it must be passed over
  // 200,000 times before the real width at the end.
  for (int i = 0; i < 200000; ++i) tag += " width =x";
  tag += " width='7'>";
  std::string body;
  for (int i = 0; i < 150000; ++i) body += R"(<path d="M0 0L10 10z"/>)";
  const std::string text = tag + body + "</svg>";
  // The tag has about 1.8 million bytes and the body 3.45 million, only some 7,000 more than the
  // limit, so cutting either loop count fails here.
  ASSERT_GT(text.size(), 5u << 20);

  const auto out = rewriteSvgGeometry(text, {7, 7}, {7, 7}, {0, 0, 7, 7});
  ASSERT_TRUE(out.ok()) << out.error();
  // The missing height goes in behind "<svg". The cut takes off those 4 characters and the 11 of "
  // width='7'>", which comes back with double quotes. No viewBox is added, as neither size nor
  // region changes.
  const std::string expectedTag =
      "<svg height=\"7\"" + tag.substr(4, tag.size() - 4 - 11) + " width=\"7\">";
  EXPECT_EQ(*out, expectedTag + body + "</svg>");

  // An opening "<svg" with nothing closing it anywhere in 5 MB.
  const auto open =
      rewriteSvgGeometry("<svg " + std::string(5 << 20, 'a'), {1, 1}, {1, 1}, {0, 0, 1, 1});
  ASSERT_FALSE(open.ok());
  EXPECT_EQ(open.error(), "无效的 SVG 文件");
}

// One call on a single tag. `name` is matched in any case but written as spelled here.
struct AttributeCase {
  const char* what;
  std::string tag;
  const char* name;
  std::string expected;
};

// A match needs whitespace before the name and a closed, quoted value without a line break.
// Anything less, such as width=1, stays in the tag as it is, and the new attribute is inserted in
// front of it. Text inside another attribute's value is not searched.
TEST(SetSvgAttribute, ReplacesInPlaceOrInsertsFirst) {
  const std::vector<AttributeCase> cases = {
      {"double quotes", R"(<svg width="1" height="2">)", "width", R"(<svg width="10" height="2">)"},
      {"single quotes become double", "<svg width='1' height='2'>", "height",
       R"(<svg width='1' height="10">)"},
      {"name in any case", R"(<svg WIDTH="1">)", "width", R"(<svg width="10">)"},
      {"viewBox spelled as given", "<svg VIEWBOX='1 2 3 4'>", "viewBox", R"(<svg viewBox="10">)"},
      {"spaces around =", "<svg width = \"1\">", "width", R"(<svg width="10">)"},
      {"the whitespace before becomes one space", "<svg\n\twidth=\"1\">", "width",
       "<svg\n width=\"10\">"},
      {"a no-break space counts as whitespace", "<svg\xC2\xA0width=\"1\">", "width",
       R"(<svg width="10">)"},
      {"empty value", R"(<svg width="">)", "width", R"(<svg width="10">)"},
      {"the other quote inside a value", R"(<svg width="a'b" x="1">)", "width",
       R"(<svg width="10" x="1">)"},
      {"the first occurrence wins", R"(<svg width="1" width="2">)", "width",
       R"(<svg width="10" width="2">)"},
      {"missing: inserted first", R"(<svg height="2">)", "width", R"(<svg width="10" height="2">)"},
      {"missing in an upper-case tag", R"(<SVG height="2">)", "width",
       R"(<svg width="10" height="2">)"},
      {"a longer name is another attribute", R"(<svg stroke-width="3" widths="4">)", "width",
       R"(<svg width="10" stroke-width="3" widths="4">)"},
      {"unquoted value does not count", "<svg width=1>", "width", R"(<svg width="10" width=1>)"},
      {"a line break inside the value does not count", "<svg width=\"1\n2\">", "width",
       "<svg width=\"10\" width=\"1\n2\">"},
      {"nor does a line separator", "<svg width=\"1\xE2\x80\xA8\">", "width",
       "<svg width=\"10\" width=\"1\xE2\x80\xA8\">"},
      {"an unclosed quote does not count", "<svg width=\"1>", "width",
       "<svg width=\"10\" width=\"1>"},
      {"a name inside another value does not count", R"(<svg title='a width="5"' width="1">)",
       "width", R"(<svg title='a width="5"' width="10">)"},
      {"nor does one inside a value with a line break", "<svg title=\"a\n width='5'\">", "width",
       "<svg width=\"10\" title=\"a\n width='5'\">"},
      {"no svg in the tag leaves it alone", R"(<g width=1>)", "width", R"(<g width=1>)"},
  };
  // The value set is 10 in every row, so any other number in an expected tag must come from the
  // input.
  for (const auto& c : cases) {
    EXPECT_EQ(setSvgAttribute(c.tag, c.name, "10"), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace mqdz
