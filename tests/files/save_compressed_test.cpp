/*
 * Saves result lists into a temporary folder and checks what lands on disk: the names picked, the
 * modes, the folders made and what remains after a failure. The fixture derives the save folder
 * from its temporary folder and records the paths passed to the reveal callback, so a test can
 * compare returned paths, file contents and reveals after one call. The table-driven suites build
 * on the same fixture: they first put obstacles into the download folder, then save, then look at
 * both the result and the obstacles.
 */
#include "files/save_compressed.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "files/download_dir.h"
#include "support/child_process.h"
#include "support/file_helpers.h"

namespace mqdz::files {
namespace {

using testing::bytesOf;
using testing::exists;
using testing::makeFolder;
using testing::modeOf;
using testing::namesIn;
using testing::readText;
using testing::TempDir;
using testing::writeFile;
using Paths = std::vector<std::string>;

// gtest builds a new fixture object for each test, so revealed starts empty and the numbering of
// names starts afresh.
class SaveCompressedImages : public ::testing::Test {
 protected:
  // The empty first argument means that no folder was chosen, which makes saveFolder use the
  // download folder below dir. Reveals add up over several calls in one test.
  Expected<Paths> save(const std::vector<CompressedFile>& files) {
    return saveCompressedImages(files, saveFolder("", dir.path()),
                                [this](const std::string& path) { revealed.push_back(path); });
  }
  std::string saved(const std::string& name) const { return downloads + "/" + name; }

  // Has to stay above downloads, whose initializer uses it: members are initialized in the order
  // of their declaration.
  TempDir dir;
  // Spelled out instead of taken from saveFolder, so that a change of the folder's name shows up
  // as a failure.
  const std::string downloads = dir / "图片压缩-下载";
  Paths revealed;
};

TEST_F(SaveCompressedImages, WritesFreeNamesInOrderAndRevealsTheFirst) {
  // The second photo.jpg finds the first one already on disk and becomes photo(1).jpg, so one list
  // may hold the same name twice.
  const Expected<Paths> paths = save({{"photo.jpg", bytesOf("first")},
                                      {"photo.jpg", bytesOf("second")},
                                      {"logo.PNG", bytesOf("logo")}});
  ASSERT_TRUE(paths.ok()) << paths.error();
  const Paths expected = {saved("photo.jpg"), saved("photo(1).jpg"), saved("logo.PNG")};
  EXPECT_EQ(*paths, expected);
  // One reveal for the whole list, with the path really written.
  EXPECT_EQ(revealed, Paths{saved("photo.jpg")});
  EXPECT_EQ(readText(expected[0]), "first");
  EXPECT_EQ(readText(expected[1]), "second");
  EXPECT_EQ(readText(expected[2]), "logo");
  for (const std::string& path : expected) EXPECT_EQ(modeOf(path), 0644u) << path;
  EXPECT_EQ(modeOf(downloads), 0755u);

  // A later save continues the numbering; a free plain name is used even when numbered ones
  // exist.
  std::filesystem::remove(saved("logo.PNG"));
  // After the first save photo.jpg and photo(1).jpg are taken, which leaves 2 as the next number.
  const Expected<Paths> again =
      save({{"photo.jpg", bytesOf("third")}, {"logo.PNG", bytesOf("l2")}});
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*again, (Paths{saved("photo(2).jpg"), saved("logo.PNG")}));
  EXPECT_EQ(readText(saved("photo.jpg")), "first");
}

// One row of the free-name table. The title becomes part of the test's name, so it must be unique
// and hold no blanks or punctuation.
struct FreeNameCase {
  std::string title;
  Paths filesPresent;    // in the download folder before the save
  Paths foldersPresent;  // likewise
  std::string filename;  // as the views send it
  std::string expected;  // name written
};

// gtest prints a parameter through this operator; without it a failing case would show the bytes
// of the struct.
std::ostream& operator<<(std::ostream& out, const FreeNameCase& c) {
  return out << c.title;
}

class FreeNames : public SaveCompressedImages,
                  public ::testing::WithParamInterface<FreeNameCase> {};

TEST_P(FreeNames, PickTheFirstNameNothingIsAt) {
  const FreeNameCase& c = GetParam();
  // The download folder does not exist yet at this point, so the helpers have to make it along
  // with what they put there.
  for (const std::string& name : c.filesPresent) writeFile(saved(name), "old " + name);
  for (const std::string& name : c.foldersPresent) makeFolder(saved(name));
  const Expected<Paths> paths = save({{c.filename, bytesOf("new")}});
  ASSERT_TRUE(paths.ok()) << paths.error();
  EXPECT_EQ(*paths, Paths{saved(c.expected)});
  EXPECT_EQ(readText(saved(c.expected)), "new");
  // A taken name is passed over, not replaced.
  for (const std::string& name : c.filesPresent) EXPECT_EQ(readText(saved(name)), "old " + name);
}

// The number goes before the extension: scan has none and becomes scan(1), while .png has an empty
// stem and becomes (1).png. A name sent with folders is cut to its last element, with backslashes
// counting as separators too, and what leaves no name, such as .. or sub/, becomes compressed.png.
// Cutting comes before the search for a free name: x/b.png is cut to b.png, which is taken, so
// b(1).png is written.
INSTANTIATE_TEST_SUITE_P(
    Download, FreeNames,
    ::testing::Values(FreeNameCase{"blank", {}, {}, "  ", "compressed.png"},
                      FreeNameCase{"blankTaken", {"compressed.png"}, {}, "", "compressed(1).png"},
                      FreeNameCase{"noDot", {"scan"}, {}, "scan", "scan(1)"},
                      FreeNameCase{"folderNamedLikeTheFile", {}, {"a.png"}, "a.png", "a(1).png"},
                      FreeNameCase{"plainNameFree", {"a(1).png"}, {}, "a.png", "a.png"},
                      FreeNameCase{"twoTaken", {"a.png", "a(1).png"}, {}, "a.png", "a(2).png"},
                      FreeNameCase{"onlyExtension", {".png"}, {}, ".png", "(1).png"},
                      FreeNameCase{"caseKept", {"x.JPG"}, {}, "x.JPG", "x(1).JPG"},
                      FreeNameCase{"trimmed", {}, {}, "\t photo.jpg \u3000", "photo.jpg"},
                      FreeNameCase{"parentReduced", {}, {}, "../escape.png", "escape.png"},
                      FreeNameCase{"deepParentReduced", {}, {}, "../../../tmp/x.png", "x.png"},
                      FreeNameCase{"absoluteReduced", {}, {}, "/etc/cron.d/job.png", "job.png"},
                      FreeNameCase{"backslashReduced", {}, {}, "..\\..\\win.png", "win.png"},
                      FreeNameCase{"onlyParent", {}, {}, "..", "compressed.png"},
                      FreeNameCase{"folderOnly", {}, {}, "sub/", "compressed.png"},
                      FreeNameCase{"reducedThenTaken", {"b.png"}, {}, "x/b.png", "b(1).png"}),
    [](const auto& c) { return c.param.title; });

TEST_F(SaveCompressedImages, ALinkCountsAsTakenAndIsNeverWrittenThrough) {
  makeFolder(downloads);
  // The target does not exist, so a check that follows links would take dead.png for free, and
  // creating the file through the link would make outside.png.
  std::filesystem::create_symlink(dir / "outside.png", saved("dead.png"));
  writeFile(dir / "target.png", "keep");
  // Here the target exists, and writing through the link would replace its content.
  std::filesystem::create_symlink(dir / "target.png", saved("live.png"));
  const Expected<Paths> paths = save({{"dead.png", bytesOf("a")}, {"live.png", bytesOf("b")}});
  ASSERT_TRUE(paths.ok()) << paths.error();
  EXPECT_EQ(*paths, (Paths{saved("dead(1).png"), saved("live(1).png")}));
  EXPECT_FALSE(exists(dir / "outside.png"));
  EXPECT_EQ(readText(dir / "target.png"), "keep");
}

TEST_F(SaveCompressedImages, AnEmptyListCreatesTheFolderWithParentsAndRevealsNothing) {
  // None of the three folders exists, so one call has to make four, counting the download folder.
  const std::string working = dir / "not/yet/there";
  const Expected<Paths> paths = saveCompressedImages(
      {}, saveFolder("", working), [this](const std::string& path) { revealed.push_back(path); });
  ASSERT_TRUE(paths.ok()) << paths.error();
  EXPECT_TRUE(paths->empty());
  EXPECT_TRUE(revealed.empty());
  EXPECT_TRUE(namesIn(working + "/图片压缩-下载").empty());
  for (const std::string& folder :
       {dir / "not", dir / "not/yet", working, working + "/图片压缩-下载"}) {
    EXPECT_EQ(modeOf(folder), 0755u) << folder;
  }
}

TEST_F(SaveCompressedImages, TheFolderThatCannotBeMadeFailsBeforeAnythingIsWritten) {
  // A regular file where a folder has to be: this stops root as well.
  writeFile(dir / "plain-file", "x");
  const std::vector<CompressedFile> files = {{"a.png", bytesOf("a")}};
  const auto reveal = [this](const std::string& path) { revealed.push_back(path); };

  // The regular file stands where the working folder should be, so the download folder cannot be
  // made below it. The error names the element that blocks, not the longer path that was wanted.
  const Expected<Paths> underFile =
      saveCompressedImages(files, saveFolder("", dir / "plain-file"), reveal);
  ASSERT_FALSE(underFile.ok());
  // The slash binds tighter than the plus, so dir and the name are joined to a path before the
  // text is put together.
  EXPECT_EQ(underFile.error(),
            "创建保存目录失败: " + dir / "plain-file" + ": " + std::strerror(ENOTDIR));

  writeFile(downloads, "a file named like the folder");
  // Now the last element itself is taken by a file. Making a folder there would report EEXIST; the
  // expected ENOTDIR says that what exists is not a folder.
  const Expected<Paths> taken = saveCompressedImages(files, saveFolder("", dir.path()), reveal);
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error(), "创建保存目录失败: " + downloads + ": " + std::strerror(ENOTDIR));
  EXPECT_TRUE(revealed.empty());
  EXPECT_EQ(readText(downloads), "a file named like the folder");
}

TEST_F(SaveCompressedImages, AFailedWriteStopsTheListAndKeepsWhatWasWritten) {
  // A name longer than the file system allows is refused for root too.
  const std::string tooLong = std::string(300, 'n') + ".png";
  // The name has 304 bytes, above the usual limit of 255. It is sent with a leading ../ to show
  // that the error carries the name after it was cut, not the one sent.
  const Expected<Paths> paths =
      save({{"a.png", bytesOf("a")}, {"../" + tooLong, bytesOf("b")}, {"c.png", bytesOf("c")}});
  ASSERT_FALSE(paths.ok());
  EXPECT_EQ(paths.error(), "保存文件失败 (" + tooLong + "): " + std::strerror(ENAMETOOLONG));
  EXPECT_EQ(namesIn(downloads), Paths{"a.png"});
  EXPECT_EQ(readText(saved("a.png")), "a");
  // The reveal waits for the whole list: a.png is on disk, yet it is not shown.
  EXPECT_TRUE(revealed.empty());
}

TEST_F(SaveCompressedImages, ANameWithANulIsRefused) {
  // The length is given because a plain C string would end at the NUL: a, the NUL and b.png make 7
  // characters. System calls stop there as well, so without a refusal the file would be written
  // under the name a.
  const std::string name("a\0b.png", 7);
  const Expected<Paths> paths = save({{name, bytesOf("x")}});
  ASSERT_FALSE(paths.ok());
  EXPECT_EQ(paths.error(), "保存文件失败 (" + name + "): " + std::strerror(EINVAL));
  EXPECT_TRUE(namesIn(downloads).empty());
}

// A full disk, made with a file size limit in a child (which binds root too): the half-written
// file is removed, earlier files stay, later ones are not written.
TEST_F(SaveCompressedImages, ADiskFullWriteLeavesNoHalfFile) {
  // The limit and the ignored signal apply to a whole process, so they are set in a child and do
  // not touch the tests that follow. The child's text comes back as got.
  const std::string got = testing::runInChild(
      [&] {
        // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is
        // ignored, the write fails with EFBIG instead, and the code sees an ordinary write error.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The limit holds for each file: 50 bytes fit under 100, while of the 500 the first 100
        // can be written before the error, which leaves a partial file to remove. The callback
        // aborts because an entry added to revealed in the child would not reach the parent.
        const Expected<Paths> paths = saveCompressedImages(
            {{"small.png", Bytes(50, 's')},
             {"big.png", Bytes(500, 'b')},
             {"after.png", Bytes(5, 'a')}},
            saveFolder("", dir.path()), [](const std::string&) { std::abort(); });
        return paths.ok() ? std::string("saved") : paths.error();
      },
      false);
  EXPECT_EQ(got, "保存文件失败 (big.png): " + std::string(std::strerror(EFBIG)));
  // after.png has 5 bytes and would have fitted, so its absence shows that the list stopped.
  EXPECT_EQ(namesIn(downloads), Paths{"small.png"});
  EXPECT_EQ(readText(saved("small.png")), std::string(50, 's'));
}

// Each result goes to its relative folder below the save folder, made as needed, with the
// free-name rule applied in that folder alone.
TEST_F(SaveCompressedImages, KeptFoldersAreMadeBelowTheFolderEachWithItsOwnFreeNames) {
  writeFile(saved("a/b/x.jpg"), "already there");
  // In a/b the name x.jpg is taken, so the first entry becomes x(1).jpg and the fourth x(2).jpg.
  // The second entry keeps its plain name, because the top folder has no x.jpg.
  const Expected<Paths> paths = save({{"x.jpg", bytesOf("nested"), "a/b"},
                                      {"x.jpg", bytesOf("top"), ""},
                                      {"y.png", bytesOf("middle"), "a"},
                                      {"x.jpg", bytesOf("again"), "a/b"},
                                      {"z.gif", bytesOf("new folders"), "c/d"}});
  ASSERT_TRUE(paths.ok()) << paths.error();
  const Paths expected = {saved("a/b/x(1).jpg"), saved("x.jpg"), saved("a/y.png"),
                          saved("a/b/x(2).jpg"), saved("c/d/z.gif")};
  EXPECT_EQ(*paths, expected);
  EXPECT_EQ(revealed, Paths{saved("a/b/x(1).jpg")});
  EXPECT_EQ(readText(saved("a/b/x.jpg")), "already there");
  EXPECT_EQ(readText(saved("a/b/x(1).jpg")), "nested");
  EXPECT_EQ(readText(saved("x.jpg")), "top");
  EXPECT_EQ(readText(saved("a/y.png")), "middle");
  EXPECT_EQ(readText(saved("a/b/x(2).jpg")), "again");
  EXPECT_EQ(readText(saved("c/d/z.gif")), "new folders");
  // Only c and c/d are checked, since a and a/b were made by the test's own helper before the
  // save.
  for (const std::string& folder : {saved("c"), saved("c/d")}) {
    EXPECT_EQ(modeOf(folder), 0755u) << folder;
  }
}

struct BlockedCase {
  std::string title;
  // Runs once both folders exist and before the save; an empty body means that the relative folder
  // alone causes the failure.
  std::function<void(const std::string& downloads, const std::string& outside)> block;
  std::string relativeFolder;
  // Where the descent stops, which may be short of relativeFolder: with a link at a, the folder
  // a/b fails at a.
  std::string failingFolder;  // below the download folder
  int error;
};

std::ostream& operator<<(std::ostream& out, const BlockedCase& c) {
  return out << c.title;
}

class BlockedFolders : public SaveCompressedImages,
                       public ::testing::WithParamInterface<BlockedCase> {};

// A kept folder is never reached through a link, nor climbs out: the file fails, the list stops,
// and nothing is written outside the save folder.
TEST_P(BlockedFolders, FailTheFileWithoutWritingOutside) {
  const BlockedCase& c = GetParam();
  const std::string outside = dir / "outside";
  // Lies beside the download folder, so that ../outside leads exactly here.
  makeFolder(outside);
  makeFolder(downloads);
  c.block(downloads, outside);
  // The blocked file stands between two that could be written, so one call shows both that the
  // earlier one stays and that the later one is not begun.
  const Expected<Paths> paths = save({{"first.png", bytesOf("1"), ""},
                                      {"x.jpg", bytesOf("x"), c.relativeFolder},
                                      {"later.png", bytesOf("2"), ""}});
  ASSERT_FALSE(paths.ok());
  EXPECT_EQ(paths.error(),
            "保存文件失败 (x.jpg): " + saved(c.failingFolder) + ": " + std::strerror(c.error));
  EXPECT_TRUE(namesIn(outside).empty()) << "written through the link";
  EXPECT_EQ(readText(saved("first.png")), "1");
  EXPECT_FALSE(exists(saved("later.png")));
  EXPECT_TRUE(revealed.empty());
}

// ENOTDIR stands for something other than a real folder on the way, and a link counts as such even
// when it points at a folder. EINVAL stands for a relative folder refused for its form, because of
// a .. or an empty element; the message then names the relative folder in full.
INSTANTIATE_TEST_SUITE_P(
    Download, BlockedFolders,
    ::testing::Values(BlockedCase{"linkToAFolder",
                                  [](const std::string& downloads, const std::string& outside) {
                                    std::filesystem::create_directory_symlink(outside,
                                                                              downloads + "/a");
                                  },
                                  "a/b", "a", ENOTDIR},
                      BlockedCase{"linkDeeper",
                                  [](const std::string& downloads, const std::string& outside) {
                                    makeFolder(downloads + "/a");
                                    std::filesystem::create_directory_symlink(outside,
                                                                              downloads + "/a/b");
                                  },
                                  "a/b", "a/b", ENOTDIR},
                      BlockedCase{"fileInTheWay",
                                  [](const std::string& downloads, const std::string&) {
                                    writeFile(downloads + "/a", "plain file");
                                  },
                                  "a/b", "a", ENOTDIR},
                      BlockedCase{"climbingOut", [](const std::string&, const std::string&) {},
                                  "../outside", "../outside", EINVAL},
                      BlockedCase{"emptyElement", [](const std::string&, const std::string&) {},
                                  "a//b", "a//b", EINVAL}),
    [](const auto& c) { return c.param.title; });

// A folder the user chose is used as it is, made with its parents when missing, and may itself
// be reached through a link.
TEST_F(SaveCompressedImages, AChosenFolderIsUsedInsteadOfTheDownloadFolder) {
  // A chosen folder is taken as it is and the working folder is ignored; only an empty choice
  // falls back to the download folder.
  EXPECT_EQ(saveFolder("/data/chosen", "/anything"), "/data/chosen");
  EXPECT_EQ(saveFolder("", "/work"), "/work/图片压缩-下载");
  const std::string chosen = dir / "new/chosen";
  // The reveal callback may be null: the save then succeeds without showing anything.
  const Expected<Paths> first =
      saveCompressedImages({{"x.jpg", bytesOf("x"), "a"}}, saveFolder(chosen, dir.path()), nullptr);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, Paths{chosen + "/a/x.jpg"});
  EXPECT_EQ(modeOf(dir / "new"), 0755u);
  EXPECT_FALSE(exists(downloads));

  std::filesystem::create_directory_symlink(chosen, dir / "shortcut");
  // The ban on links covers the folders below the save folder, not the save folder itself. The
  // returned path keeps the spelling through the link, while the content is found in the folder it
  // points at.
  const Expected<Paths> second = saveCompressedImages(
      {{"x.jpg", bytesOf("again"), "a"}}, saveFolder(dir / "shortcut", dir.path()), nullptr);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(*second, Paths{dir / "shortcut/a/x(1).jpg"});
  EXPECT_EQ(readText(chosen + "/a/x(1).jpg"), "again");
}

TEST(WorkingDir, IsTheProcessWorkingDirectory) {
  EXPECT_EQ(workingDirOrDot(), std::filesystem::current_path().string());
}

}  // namespace
}  // namespace mqdz::files
