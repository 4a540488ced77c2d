/*
 * Checks how the folders between an input root and a file are worked out and carried over to an
 * output folder. relativeFolder gives those folders, or an empty text when there are none or the
 * path does not lie plainly below the root; outputFolderFor joins that text to the output, which
 * stays as it is when the text is empty. One test runs relativeFolder on what collectImageFiles
 * returns, so that both agree on how paths are spelled.
 */
#include "files/kept_folders.h"

#include <gtest/gtest.h>

#include "files/collect_paths.h"
#include "support/file_helpers.h"

namespace mqdz::files {
namespace {

using testing::TempDir;
using testing::writeFile;

struct RelativeCase {
  std::string title;
  std::string path;
  std::string root;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const RelativeCase& c) {
  return out << c.title;
}

class RelativeFolder : public ::testing::TestWithParam<RelativeCase> {};

TEST_P(RelativeFolder, IsThePlainFoldersBetweenRootAndFile) {
  EXPECT_EQ(relativeFolder(GetParam().path, GetParam().root), GetParam().expected);
}

// The root must match whole elements, so /in/photos does not cover /in/photos2. Below the root an
// element that is empty, . or .. makes the result empty, which keeps a climbing path from leading
// out of the output folder; names such as ... and .x are ordinary. The root itself may contain ..
// elements.
INSTANTIATE_TEST_SUITE_P(
    Paths, RelativeFolder,
    ::testing::Values(RelativeCase{"nested", "/in/photos/a/b/x.jpg", "/in/photos", "a/b"},
                      RelativeCase{"rightInTheRoot", "/in/photos/x.jpg", "/in/photos", ""},
                      RelativeCase{"givenAlone", "/in/photos/a/x.jpg", "", ""},
                      RelativeCase{"rootWithSlash", "photos/a/x.jpg", "photos/", "a"},
                      RelativeCase{"fileSystemRoot", "/a/x.jpg", "/", "a"},
                      RelativeCase{"relativeRoot", "../photos/a/x.jpg", "../photos", "a"},
                      RelativeCase{"blanksAndDotsInNames", "/p/ a /.../.x/y.png", "/p",
                                   " a /.../.x"},
                      RelativeCase{"notBelowTheRoot", "/other/a/x.jpg", "/in/photos", ""},
                      RelativeCase{"onlyAPrefixOfAName", "/in/photos2/a/x.jpg", "/in/photos", ""},
                      RelativeCase{"climbsOut", "/in/photos/../../etc/x.jpg", "/in/photos", ""},
                      RelativeCase{"dotElement", "/in/photos/./a/x.jpg", "/in/photos", ""},
                      RelativeCase{"emptyElement", "/in/photos/a//x.jpg", "/in/photos", ""},
                      RelativeCase{"emptyFirstElement", "/in/photos//a/x.jpg", "/in/photos", ""}),
    [](const auto& c) { return c.param.title; });

TEST(RelativeFolder, OfEveryFileAFolderWalkFindsMirrorsTheTree) {
  TempDir dir;
  writeFile(dir / "photos/top.png", "t");
  writeFile(dir / "photos/a/b/x.jpg", "x");
  writeFile(dir / "photos/a/y.gif", "y");
  writeFile(dir / "alone.svg", "s");
  std::vector<std::string> relative;
  for (const std::string& root : {dir / "photos", dir / "photos/", dir.path() + "/./photos"}) {
    relative.clear();
    for (const CollectedPath& found : collectImageFiles({root, dir / "alone.svg"})) {
      relative.push_back(relativeFolder(found.path, found.root));
    }
    // Walk order is a/b/x.jpg, a/y.gif, top.png, then alone.svg, which was given directly and so
    // has no folder.
    EXPECT_EQ(relative, (std::vector<std::string>{"a/b", "a", "", ""})) << root;
  }
}

TEST(OutputFolderFor, JoinsTheRelativeFolderBelowTheOutput) {
  EXPECT_EQ(outputFolderFor("/out", ""), "/out");
  EXPECT_EQ(outputFolderFor("/out", "a/b"), "/out/a/b");
  EXPECT_EQ(outputFolderFor("/out/", "a"), "/out/a");
}

}  // namespace
}  // namespace mqdz::files
