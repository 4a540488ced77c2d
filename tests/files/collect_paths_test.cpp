#include "files/collect_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "support/child_process.h"
#include "support/file_helpers.h"

namespace mqdz::files {
namespace {

using testing::TempDir;
using testing::writeFile;
using Paths = std::vector<std::string>;

// Creates count small images named prefix000.png, prefix001.png, ... in folder.
Paths makeImages(const std::string& folder, const std::string& prefix, int count) {
  Paths made;
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%03d.png", prefix.c_str(), i);
    made.push_back(folder + "/" + name);
    writeFile(made.back(), std::string("image ") + name);
  }
  return made;
}

Paths firstOf(const Paths& paths, std::size_t n) {
  return Paths(paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(n));
}

Paths concat(std::initializer_list<Paths> parts) {
  Paths out;
  for (const Paths& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

class CollectPaths : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(CollectPaths, WalksNamesInByteOrderDepthFirstEnteringFoldersInPlace) {
  const std::string root = dir / "shots";
  for (const char* name :
       {"b.png", "B.png", "a.png", "10.png", "9.png", "_x.png", "c.PNG", "notes.txt", "中.svg",
        "a/z.gif", "Sub/1.jpg", "Sub/deeper/2.jpeg", "empty/.keep"}) {
    writeFile(root + "/" + name, name);
  }
  // Capitals sort before small letters, "10" before "9", the folder "a" before "a.png",
  // multi-byte UTF-8 after ASCII.
  const Paths expected = {root + "/10.png",
                          root + "/9.png",
                          root + "/B.png",
                          root + "/Sub/1.jpg",
                          root + "/Sub/deeper/2.jpeg",
                          root + "/_x.png",
                          root + "/a/z.gif",
                          root + "/a.png",
                          root + "/b.png",
                          root + "/c.PNG",
                          root + "/中.svg"};
  EXPECT_EQ(collectImagePaths({root}), expected);
  // A trailing slash on the folder does not double the separator.
  EXPECT_EQ(collectImagePaths({root + "/"}), expected);
}

TEST_F(CollectPaths, KeepsInputOrderTakesPathsAsTheyAreAndSkipsWhatIsNoImage) {
  writeFile(dir / "one.jpg", "1");
  writeFile(dir / "Two.JPEG", "2");
  writeFile(dir / "scan.png.bak", "x");
  writeFile(dir / "README", "x");
  writeFile(dir / "folder/in.gif", "x");
  // With a NUL the system would see "README" while the answer's id would end in ".png".
  const std::string withNul = dir / "README" + std::string("\0.png", 5);
  writeFile(dir / "shots.png/inside.svg", "x");  // a folder with an image's name is walked
  // Blanks around a path are part of it: "  …/Two.JPEG\t" names no file here.
  const Paths got =
      collectImagePaths({dir / "Two.JPEG", "  " + dir / "Two.JPEG" + "\t", "", "   ",
                         dir / "missing.png", dir / "scan.png.bak", dir / "README", dir / "folder",
                         dir / "one.jpg", dir / "shots.png", dir / "one.jpg", withNul});
  EXPECT_EQ(got, (Paths{dir / "Two.JPEG", dir / "folder/in.gif", dir / "one.jpg",
                        dir / "shots.png/inside.svg", dir / "one.jpg"}));
  EXPECT_TRUE(collectImagePaths({}).empty());
}

TEST_F(CollectPaths, AFolderOfSixHundredGivesTheFirstFiveHundredInWalkOrder) {
  const std::string root = dir / "big";
  const Paths inSub = makeImages(root + "/a", "f", 100);
  const Paths onTop = makeImages(root, "g", 500);
  const Paths got = collectImagePaths({root});
  ASSERT_EQ(got.size(), 500u);
  EXPECT_EQ(got, concat({inSub, firstOf(onTop, 400)}));
}

TEST_F(CollectPaths, TwoFoldersOfFourHundredShareTheLimit) {
  const Paths first = makeImages(dir / "first", "p", 400);
  const Paths second = makeImages(dir / "second", "q", 400);
  EXPECT_EQ(collectImagePaths({dir / "first", dir / "second"}),
            concat({first, firstOf(second, 100)}));
}

TEST_F(CollectPaths, FilesGivenDirectlyAreNeverLimitedAndAFullListStillTakesOneFromAFolder) {
  const Paths direct = makeImages(dir / "direct", "d", 500);
  const Paths folder = makeImages(dir / "later", "l", 3);
  const Paths more = makeImages(dir / "more", "m", 3);
  EXPECT_EQ(collectImagePaths(concat({direct, {dir / "later"}})),
            concat({direct, firstOf(folder, 1)}));
  // After a full folder: every later folder adds its first file, later files all count.
  const Paths big = makeImages(dir / "big", "b", 501);
  EXPECT_EQ(
      collectImagePaths({dir / "big", dir / "later", direct[0], direct[1], dir / "more"}),
      concat({firstOf(big, 500), firstOf(folder, 1), {direct[0], direct[1]}, firstOf(more, 1)}));
}

TEST_F(CollectPaths, LinksToFoldersAreNotEnteredButLinksAreCollectedLikeFiles) {
  const std::string root = dir / "root";
  writeFile(dir / "elsewhere/hidden.png", "x");
  writeFile(dir / "target.png", "x");
  writeFile(root + "/real.png", "x");
  std::filesystem::create_directory_symlink(dir / "elsewhere", root + "/linked");
  std::filesystem::create_directory_symlink(dir / "elsewhere", root + "/album.png");
  std::filesystem::create_directory_symlink(root, root + "/loop");
  std::filesystem::create_symlink(dir / "target.png", root + "/link.png");
  std::filesystem::create_symlink(dir / "gone.png", root + "/dead.png");
  EXPECT_EQ(collectImagePaths({root}), (Paths{root + "/album.png", root + "/dead.png",
                                              root + "/link.png", root + "/real.png"}));
  // A dropped link to a folder is followed: the drop names a folder.
  EXPECT_EQ(collectImagePaths({root + "/linked"}), (Paths{root + "/linked/hidden.png"}));
}

// Permissions do not bind root, so the walk runs in a child that has dropped to an ordinary
// user when the tests run as root.
TEST_F(CollectPaths, PassesOverFoldersItCannotListAndGoesOn) {
  const std::string root = dir / "root";
  writeFile(root + "/a.png", "x");
  writeFile(root + "/locked/inside.png", "x");
  writeFile(root + "/z.png", "x");
  writeFile(dir / "closed/top.png", "x");
  testing::handToUnprivileged(dir.path());
  chmod((root + "/locked").c_str(), 0);
  chmod((dir / "closed").c_str(), 0);
  const std::string got = testing::runInChild(
      [&] {
        std::string out;
        for (const std::string& path : collectImagePaths({dir / "closed", root}))
          out += path + "\n";
        return out;
      },
      true);
  EXPECT_EQ(got, root + "/a.png\n" + root + "/z.png\n");
}

}  // namespace
}  // namespace mqdz::files
