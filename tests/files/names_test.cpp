/*
 * Tables for the functions that work on names as plain text: the last element of a path, the
 * accepted image extensions, the MIME type, and the name a result is saved under. Each loop prints
 * its input, so a failing row can be told from the others.
 */
#include <gtest/gtest.h>

#include "files/image_types.h"
#include "files/path_text.h"
#include "files/save_names.h"

namespace mqdz::files {
namespace {

// A trailing slash is ignored, so /a/b/ gives b, while a lone / stays as it is.
TEST(LastElement, IsTheNameAfterTheLastSlash) {
  const std::pair<std::string, std::string> cases[] = {
      {"/a/b/c.png", "c.png"}, {"c.png", "c.png"}, {"/a/b/", "b"}, {"/", "/"}, {"", ""}};
  for (const auto& [in, out] : cases) EXPECT_EQ(lastElement(in), out) << in;
}

TEST(ImageExtension, IsTheLowerCasedTextFromTheLastDot) {
  const std::pair<std::string, bool> cases[] = {
      {"a.png", true},   {"Photo.JPG", true}, {"IMG_1.JPEG", true},    {"x.Gif", true},
      {"d.svg", true},   {".png", true},      {"scan.png.bak", false}, {"README", false},
      {"x.svgz", false}, {"x.webp", false},   {"png", false},          {"a.pn g", false}};
  for (const auto& [name, accepted] : cases) EXPECT_EQ(hasImageExtension(name), accepted) << name;
}

// An empty registered type means none is known, and only then does the extension decide. A
// registered one is passed on unchanged, so e.jpeg keeps image/pjpeg.
TEST(MimeType, RegisteredTypeWinsThenTheTableThenOctetStream) {
  struct Case {
    std::string name, registered, expected;
  };
  const Case cases[] = {{"a.png", "", "image/png"},
                        {"b.JPG", "", "image/jpeg"},
                        {"IMG_1.JPEG", "", "image/jpeg"},
                        {"c.gif", "", "image/gif"},
                        {"d.SVG", "", "image/svg+xml"},
                        {"e.jpeg", "image/pjpeg", "image/pjpeg"},
                        {"README", "", "application/octet-stream"}};
  for (const Case& c : cases) EXPECT_EQ(chooseMimeType(c.name, c.registered), c.expected) << c.name;
}

TEST(SaveName, KeepsOnlyTheLastElementAndFallsBackToTheDefault) {
  const std::pair<std::string, std::string> cases[] = {{"photo.jpg", "photo.jpg"},
                                                       {"  photo.jpg ", "photo.jpg"},
                                                       {"../escape.png", "escape.png"},
                                                       {"../../etc/passwd", "passwd"},
                                                       {"/abs/path/x.png", "x.png"},
                                                       {"a/b/c.png", "c.png"},
                                                       {"..\\win.png", "win.png"},
                                                       {"sub/ spaced.png ", "spaced.png"},
                                                       {"", "compressed.png"},
                                                       {"   ", "compressed.png"},
                                                       {"..", "compressed.png"},
                                                       {".", "compressed.png"},
                                                       {"sub/", "compressed.png"},
                                                       {"a/..", "compressed.png"},
                                                       {".png", ".png"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(saveName(in), out) << in;
}

// The counter goes before the last dot, so a.tar.gz with 3 gives a.tar(3).gz. Counter 0 leaves the
// name unchanged, a name without a dot gets the counter at its end, and in .png, where the dot
// comes first, the counter leads.
TEST(NumberedName, PutsTheCounterBeforeTheExtensionAsWritten) {
  struct Case {
    std::string name;
    unsigned long long n;
    std::string expected;
  };
  const Case cases[] = {{"photo.jpg", 0, "photo.jpg"},
                        {"photo.jpg", 1, "photo(1).jpg"},
                        {"logo.PNG", 2, "logo(2).PNG"},
                        {"scan", 1, "scan(1)"},
                        {".png", 1, "(1).png"},
                        {"a.tar.gz", 3, "a.tar(3).gz"},
                        {"x.", 12, "x(12)."}};
  for (const Case& c : cases) EXPECT_EQ(numberedName(c.name, c.n), c.expected) << c.name;
}

}  // namespace
}  // namespace mqdz::files
