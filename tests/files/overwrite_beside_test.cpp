#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "files/load_files.h"
#include "files/replace_file.h"
#include "files/save_overwrite.h"
#include "support/file_helpers.h"

namespace mqdz::files {
namespace {

namespace fs = std::filesystem;
using testing::bytesOf;
using testing::modeOf;
using testing::namesIn;
using testing::readText;
using testing::TempDir;
using testing::writeFile;
using Paths = std::vector<std::string>;

FileVersion versionAt(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return versionOf(info);
}

// A result whose name has another extension than its source is written beside the source.
class OverwriteBeside : public ::testing::Test {
 protected:
  // Writes the files and hands them out, as the views get them.
  void load(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string> paths;
    for (const auto& [name, content] : files) {
      writeFile(dir / name, content);
      paths.push_back(dir / name);
    }
    handOut(paths);
  }

  void handOut(const std::vector<std::string>& paths) {
    for (const ListedFile& r : listImageFiles(paths)) {
      ASSERT_FALSE(r.id.empty());
      handedOut.remember(r.id, {r.version, r.root, r.relativeFolder});
    }
  }

  TempDir dir;
  HandedOutPaths handedOut;
};

// Two sources of one stem both become WebP; a name already taken, by a file or a dangling link,
// is skipped and left as it was; a result in its source's format still goes over it.
TEST_F(OverwriteBeside, TakesTheFirstFreeNameAndReplacesNothing) {
  load({{"photo.jpg", "jpeg"}, {"photo.png", "png"}, {"shot.JPG", "shot"}, {"logo.gif", "gif"}});
  chmod((dir / "photo.png").c_str(), 0640);
  handOut({dir / "photo.png"});
  writeFile(dir / "shot.webp", "someone else's");
  ASSERT_EQ(symlink("nowhere", (dir / "shot(1).webp").c_str()), 0);

  const Expected<Paths> written =
      saveOverwriteImages({{dir / "photo.jpg", bytesOf("webp 1"), "photo.webp"},
                           {dir / "photo.png", bytesOf("webp 2"), "photo.webp"},
                           {dir / "shot.JPG", bytesOf("webp 3"), "shot.webp"},
                           {dir / "logo.gif", bytesOf("smaller gif"), "logo.gif"}},
                          handedOut);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(*written, (Paths{dir / "photo.webp", dir / "photo(1).webp", dir / "shot(2).webp",
                             dir / "logo.gif"}));
  EXPECT_EQ(readText(dir / "photo.webp"), "webp 1");
  EXPECT_EQ(readText(dir / "photo(1).webp"), "webp 2");
  EXPECT_EQ(readText(dir / "shot(2).webp"), "webp 3");
  EXPECT_EQ(readText(dir / "logo.gif"), "smaller gif");
  EXPECT_EQ(readText(dir / "photo.jpg"), "jpeg") << "the original stays without the trash";
  EXPECT_EQ(readText(dir / "photo.png"), "png");
  EXPECT_EQ(readText(dir / "shot.JPG"), "shot");
  EXPECT_EQ(readText(dir / "shot.webp"), "someone else's");
  EXPECT_EQ(fs::read_symlink(dir / "shot(1).webp"), "nowhere");
  EXPECT_EQ(modeOf(dir / "photo(1).webp"), 0640u) << "the source's mode";
  EXPECT_EQ(namesIn(dir.path()),
            (Paths{"logo.gif", "photo(1).webp", "photo.jpg", "photo.png", "photo.webp",
                   "shot(1).webp", "shot(2).webp", "shot.JPG", "shot.webp"}));
}

// Only the extension decides, without case; the folders in a result's name never do.
TEST_F(OverwriteBeside, TheResultsExtensionAloneDecidesWhereItGoes) {
  struct Case {
    std::string source;
    std::string filename;
    std::string writtenAs;  // "" for over the source
  };
  const std::vector<Case> cases = {
      {"a.JPG", "a.jpg", ""},
      {"b.jpeg", "b.jpeg", ""},
      {"c.png", "", ""},
      {"d.jpeg", "d.avif", "d.avif"},
      {"e.png", "e.WEBP", "e.webp"},
      {"f.jpg", "../elsewhere/f.webp", "f.webp"},
      {"g.tar.png", "g.tar.avif", "g.tar.avif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " as " + c.filename);
    load({{c.source, "old"}});
    const Expected<Paths> written =
        saveOverwriteImages({{dir / c.source, bytesOf("new"), c.filename}}, handedOut);
    ASSERT_TRUE(written.ok()) << written.error();
    const std::string target = dir / (c.writtenAs.empty() ? c.source : c.writtenAs);
    EXPECT_EQ(*written, Paths{target});
    EXPECT_EQ(readText(target), "new");
    EXPECT_EQ(readText(dir / c.source), c.writtenAs.empty() ? "new" : "old");
  }
  EXPECT_FALSE(fs::exists(dir / "../elsewhere"));
}

// The new file is handed out in place of the source, with the source's dropped folder, so that
// the next overwrite of the same item replaces it instead of adding another one.
TEST_F(OverwriteBeside, TheNewFileIsHandedOutAndASecondOverwriteReplacesIt) {
  testing::makeFolder(dir / "drop/sub");
  writeFile(dir / "drop/sub/photo.jpg", "jpeg");
  const std::string drop = fs::canonical(dir / "drop");
  for (const ListedFile& r : listImageFiles({drop})) {
    handedOut.remember(r.id, {r.version, r.root, r.relativeFolder});
  }
  const std::string source = drop + "/sub/photo.jpg";
  ASSERT_TRUE(handedOut.find(source));

  const Expected<Paths> first =
      saveOverwriteImages({{source, bytesOf("first"), "photo.webp"}}, handedOut);
  ASSERT_TRUE(first.ok()) << first.error();
  const std::string beside = drop + "/sub/photo.webp";
  EXPECT_EQ(*first, Paths{beside});
  const std::optional<HandedOutFile> handed = handedOut.find(beside);
  ASSERT_TRUE(handed);
  EXPECT_EQ(*handed, (HandedOutFile{versionAt(beside), drop, "sub"}));

  const Expected<Paths> second =
      saveOverwriteImages({{beside, bytesOf("second"), "photo.webp"}}, handedOut);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(*second, Paths{beside});
  EXPECT_EQ(readText(beside), "second");
  EXPECT_EQ(namesIn(drop + "/sub"), (Paths{"photo.jpg", "photo.webp"}));
}

// What is checked before an overwrite is checked before a write beside: nothing new appears.
TEST_F(OverwriteBeside, ASourceChangedSinceLoadingGetsNothingBesideIt) {
  load({{"photo.jpg", "jpeg"}});
  writeFile(dir / "photo.jpg", "edited since");
  const Expected<Paths> written =
      saveOverwriteImages({{dir / "photo.jpg", bytesOf("webp"), "photo.webp"}}, handedOut);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), std::string("覆盖文件失败 (photo.jpg): ") + kNotTheLoadedFile);
  EXPECT_EQ(namesIn(dir.path()), Paths{"photo.jpg"});
}

// The trash is asked only once the new file is in place; when it refuses, the new file goes
// again and the source stays where it was.
TEST_F(OverwriteBeside, WhenTheTrashRefusesTheNewFileIsRemovedAgain) {
  load({{"photo.jpg", "jpeg"}});
  std::vector<std::string> asked;
  const MoveToTrash refuse = [&](const std::string& path, const FileIdentity&) {
    asked.push_back(path);
    EXPECT_EQ(readText(dir / "photo.webp"), "webp") << "written before the trash is asked";
    return Expected<platform::TrashedFile>(fail("回收站不可用"));
  };
  const Expected<Paths> written =
      saveOverwriteImages({{dir / "photo.jpg", bytesOf("webp"), "photo.webp"}}, handedOut, refuse);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "覆盖文件失败 (photo.jpg): 回收站不可用");
  EXPECT_EQ(asked, Paths{dir / "photo.jpg"});
  EXPECT_EQ(namesIn(dir.path()), Paths{"photo.jpg"});
  EXPECT_EQ(readText(dir / "photo.jpg"), "jpeg");
  EXPECT_FALSE(handedOut.find(dir / "photo.webp"));
}

}  // namespace
}  // namespace mqdz::files
