/*
 * Lists files, remembers each listed path together with the version seen, and then sends results
 * for these paths to saveOverwriteImages. The order matters: the remembered version is what the
 * file on disk is compared with before it is written, so a test that changes a file after listing
 * it expects a refusal. The fixture holds the temporary folder and the record of handed-out paths,
 * and two table-driven suites add ways to spoil or swap a path in between. Besides content, the
 * tests check modes, owners, links and leftover temporary files. Cases that need an ordinary user
 * or a process limit run in a child.
 */
#include "files/save_overwrite.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "files/load_files.h"
#include "files/replace_file.h"
#include "support/child_process.h"
#include "support/file_helpers.h"

namespace mqdz::files {
namespace {

using testing::bytesOf;
using testing::makeFolder;
using testing::modeOf;
using testing::namesIn;
using testing::readText;
using testing::TempDir;
using testing::writeFile;
using Paths = std::vector<std::string>;

// Hidden files anywhere below folder: a replacement must leave none behind.
Paths hiddenBelow(const std::string& folder) {
  // The order of the iteration is unspecified, so the result is compared only with lists of at
  // most one name.
  Paths hidden;
  // Links to folders are not entered by default, so only what really lies below the folder is
  // looked at.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".")) hidden.push_back(entry.path());
  }
  return hidden;
}

// Lists the inputs as the host does for the views, handing out every path listed.
std::size_t handOut(const std::vector<std::string>& inputs, HandedOutPaths& handedOut) {
  // The count lets a test assert that its files were really listed; otherwise a later refusal
  // could come from a missing entry instead of the rule under test.
  std::size_t count = 0;
  for (const ListedFile& r : listImageFiles(inputs)) {
    // An entry without an id has no key to be remembered under and is not counted.
    if (r.id.empty()) continue;
    // The id is the path a test sends later. The root and the relative folder are kept with it,
    // since a dropped folder limits where a link may lead.
    handedOut.remember(r.id, {r.version, r.root, r.relativeFolder});
    ++count;
  }
  return count;
}

// Tests that need special modes, owners or links prepare their files themselves and call handOut
// last; the others use load.
class SaveOverwriteImages : public ::testing::Test {
 protected:
  // Writes the files and hands them out, as the views get them.
  void load(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string> paths;
    for (const auto& [name, content] : files) {
      writeFile(dir / name, content);
      paths.push_back(dir / name);
    }
    // A failed ASSERT leaves only this helper, not the test that called it, and it compiles here
    // because load returns void.
    ASSERT_EQ(handOut(paths, handedOut), files.size());
  }

  TempDir dir;
  // Changes with each successful write as well: the new file's version takes the place of the old
  // one, which lets the same path be written again.
  HandedOutPaths handedOut;
};

TEST_F(SaveOverwriteImages, ReplacesContentInOrderKeepingModesAndLeavingNothingBehind) {
  writeFile(dir / "a.png", "old a");
  writeFile(dir / "b.jpg", "old b");
  writeFile(dir / "c.gif", "old c");
  // Three different modes, so that neither a fixed mode nor one carried over from the previous
  // file could pass. They are set before listing, so the remembered version belongs to the final
  // state of each file.
  chmod((dir / "a.png").c_str(), 0640);
  chmod((dir / "b.jpg").c_str(), 0755);
  chmod((dir / "c.gif").c_str(), 0600);
  ASSERT_EQ(handOut({dir / "a.png", dir / "b.jpg", dir / "c.gif"}, handedOut), 3u);
  // Sent in another order than handed out, to show that the returned paths follow the request.
  const Expected<Paths> paths = saveOverwriteImages({{dir / "c.gif", bytesOf("new c")},
                                                     {dir / "a.png", bytesOf("new a")},
                                                     {dir / "b.jpg", bytesOf("new b, longer")}},
                                                    handedOut);
  ASSERT_TRUE(paths.ok()) << paths.error();
  EXPECT_EQ(*paths, (Paths{dir / "c.gif", dir / "a.png", dir / "b.jpg"}));
  EXPECT_EQ(readText(dir / "a.png"), "new a");
  EXPECT_EQ(readText(dir / "b.jpg"), "new b, longer");
  EXPECT_EQ(readText(dir / "c.gif"), "new c");
  EXPECT_EQ(modeOf(dir / "a.png"), 0640u);
  EXPECT_EQ(modeOf(dir / "b.jpg"), 0755u);
  EXPECT_EQ(modeOf(dir / "c.gif"), 0600u);
  // A temporary file left in the folder would show up as a further name.
  EXPECT_EQ(namesIn(dir.path()), (Paths{"a.png", "b.jpg", "c.gif"}));
}

TEST_F(SaveOverwriteImages, SkipsBlankPathsAndEmptyContentWithoutCountingThem) {
  load({{"a.png", "old a"}, {"b.png", "old b"}});
  // The blank path was not handed out and would be refused if it were looked up, so it has to be
  // skipped before that. Empty content is skipped so that a.png is not replaced by an empty file.
  const Expected<Paths> paths = saveOverwriteImages({{"   ", bytesOf("nowhere")},
                                                     {dir / "a.png", {}},
                                                     {dir / "b.png", bytesOf("new b")},
                                                     {"", {}}},
                                                    handedOut);
  ASSERT_TRUE(paths.ok()) << paths.error();
  EXPECT_EQ(*paths, Paths{dir / "b.png"});
  EXPECT_EQ(readText(dir / "a.png"), "old a");
  EXPECT_EQ(readText(dir / "b.png"), "new b");
  EXPECT_TRUE(saveOverwriteImages({}, handedOut)->empty());
}

// Blanks that begin a name or end a folder's name are part of the path: it is written as it
// is, not as the trimmed path, which may be another file or none.
TEST_F(SaveOverwriteImages, BlanksAtTheEdgesOfANameAreWrittenUnderThatName) {
  writeFile(dir / " shot.png", "old blank");
  writeFile(dir / "folder /b.png", "old b");
  // The folder is given with its trailing blank, and its single file is the second one counted.
  ASSERT_EQ(handOut({dir / " shot.png", dir / "folder "}, handedOut), 2u);
  // Made only after the listing, so it is not handed out. Code that trims the folder's name would
  // either be refused here or change this file.
  writeFile(dir / "folder/b.png", "trimmed twin");
  const Expected<Paths> paths = saveOverwriteImages(
      {{dir / " shot.png", bytesOf("new blank")}, {dir / "folder /b.png", bytesOf("new b")}},
      handedOut);
  ASSERT_TRUE(paths.ok()) << paths.error();
  EXPECT_EQ(*paths, (Paths{dir / " shot.png", dir / "folder /b.png"}));
  EXPECT_EQ(readText(dir / " shot.png"), "new blank");
  EXPECT_EQ(readText(dir / "folder /b.png"), "new b");
  EXPECT_EQ(readText(dir / "folder/b.png"), "trimmed twin");
}

TEST_F(SaveOverwriteImages, RefusesAPathThatWasNeverHandedOut) {
  load({{"a.png", "old a"}});
  writeFile(dir / "other.png", "not loaded");
  // The refusal comes second of three: a.png is written once, and its later entry is not reached,
  // so it holds "new a" and not "again".
  const Expected<Paths> paths = saveOverwriteImages({{dir / "a.png", bytesOf("new a")},
                                                     {dir / "other.png", bytesOf("x")},
                                                     {dir / "a.png", bytesOf("again")}},
                                                    handedOut);
  ASSERT_FALSE(paths.ok());
  EXPECT_EQ(paths.error(), "覆盖文件失败 (other.png): 不是本程序载入的文件");
  EXPECT_EQ(readText(dir / "a.png"), "new a");
  EXPECT_EQ(readText(dir / "other.png"), "not loaded");
  // Same file by another spelling of its path is another path.
  const Expected<Paths> dotted =
      saveOverwriteImages({{dir.path() + "/./a.png", bytesOf("x")}}, handedOut);
  ASSERT_FALSE(dotted.ok());
  EXPECT_EQ(dotted.error(), "覆盖文件失败 (a.png): 不是本程序载入的文件");
}

// What makes the middle file fail, in ways that stop root as well.
struct MiddleFailure {
  std::string title;
  std::function<void(const TempDir&)> spoil;  // turns dir/sub/b.png into something unwritable
  std::string error;
  // The folder sub may legitimately differ between the cases, so each row states what it expects.
  Paths namesAfter;  // in dir: nothing left behind
};

// Gives gtest a readable parameter to print when a case fails.
std::ostream& operator<<(std::ostream& out, const MiddleFailure& c) {
  return out << c.title;
}

class OverwriteFailures : public SaveOverwriteImages,
                          public ::testing::WithParamInterface<MiddleFailure> {};

TEST_P(OverwriteFailures, StopTheListLeavingEarlierFilesWrittenAndLaterOnesUntouched) {
  // The files are loaded whole and spoiled afterwards, so the failure arises while writing and not
  // while listing.
  load({{"a.png", "old a"}, {"sub/b.png", "old b"}, {"c.png", "old c"}});
  GetParam().spoil(dir);
  const Expected<Paths> paths = saveOverwriteImages({{dir / "a.png", bytesOf("new a")},
                                                     {dir / "sub/b.png", bytesOf("new b")},
                                                     {dir / "c.png", bytesOf("new c")}},
                                                    handedOut);
  ASSERT_FALSE(paths.ok());
  EXPECT_EQ(paths.error(), "覆盖文件失败 (b.png): " + GetParam().error);
  EXPECT_EQ(readText(dir / "a.png"), "new a");
  EXPECT_EQ(readText(dir / "c.png"), "old c");
  EXPECT_EQ(namesIn(dir.path()), GetParam().namesAfter);
  EXPECT_EQ(hiddenBelow(dir.path()), Paths{});
}

// In each case the loaded file can no longer be found at its path: a folder stands there, its
// parent is now a file, or its parent is gone. The message is therefore the one for a file that is
// not the loaded one, not a system error such as ENOENT or ENOTDIR.
INSTANTIATE_TEST_SUITE_P(Middle, OverwriteFailures,
                         ::testing::Values(MiddleFailure{"fileBecameAFolder",
                                                         [](const TempDir& d) {
                                                           std::filesystem::remove(d / "sub/b.png");
                                                           makeFolder(d / "sub/b.png");
                                                         },
                                                         kNotTheLoadedFile,
                                                         {"a.png", "c.png", "sub"}},
                                           MiddleFailure{"folderBecameAFile",
                                                         [](const TempDir& d) {
                                                           std::filesystem::remove_all(d / "sub");
                                                           writeFile(d / "sub", "plain");
                                                         },
                                                         kNotTheLoadedFile,
                                                         {"a.png", "c.png", "sub"}},
                                           MiddleFailure{"folderGone",
                                                         [](const TempDir& d) {
                                                           std::filesystem::remove_all(d / "sub");
                                                         },
                                                         kNotTheLoadedFile,
                                                         {"a.png", "c.png"}}),
                         [](const auto& c) { return c.param.title; });

// The read-only file of the example binds only ordinary users, so the list runs in a child
// that has dropped to one when the tests run as root.
TEST_F(SaveOverwriteImages, AReadOnlyFileInTheMiddleStopsTheListAndStaysWhole) {
  writeFile(dir / "a.png", "old a");
  writeFile(dir / "b.png", "old b");
  writeFile(dir / "c.png", "old c");
  // The child may run as another user, who needs to own the folder and the files in order to
  // replace them.
  testing::handToUnprivileged(dir.path());
  // Renaming a new file over b.png needs write permission on the folder only, so the file's own
  // mode has to be looked at for this refusal to happen.
  chmod((dir / "b.png").c_str(), 0444);
  const std::string got = testing::runInChild(
      [&] {
        // The child lists the folder itself and keeps its own record. What it changes in memory
        // does not reach the parent, which judges by the returned text and by the files on disk.
        HandedOutPaths loaded;
        handOut({dir.path()}, loaded);
        const Expected<Paths> paths = saveOverwriteImages({{dir / "a.png", bytesOf("new a")},
                                                           {dir / "b.png", bytesOf("new b")},
                                                           {dir / "c.png", bytesOf("new c")}},
                                                          loaded);
        return paths.ok() ? std::string("written") : paths.error();
      },
      true);
  EXPECT_EQ(got, "覆盖文件失败 (b.png): " + std::string(std::strerror(EACCES)));
  EXPECT_EQ(readText(dir / "a.png"), "new a");
  EXPECT_EQ(readText(dir / "b.png"), "old b");
  EXPECT_EQ(readText(dir / "c.png"), "old c");
  EXPECT_EQ(modeOf(dir / "b.png"), 0444u);
  EXPECT_EQ(namesIn(dir.path()), (Paths{"a.png", "b.png", "c.png"}));
}

// A full disk while the new content is written, made with a file size limit in a child:
// the old file stays whole and the temporary file is removed.
TEST_F(SaveOverwriteImages, ADiskFullWriteKeepsTheOldFileAndRemovesTheTemporaryOne) {
  load({{"a.png", "old a"}, {"b.png", "old b"}});
  const std::string got = testing::runInChild(
      [&] {
        // By default this signal would end the child at the first write beyond the limit, before
        // it could return an error text.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The limit of 100 bytes holds for each file separately: the 60 bytes of a.png fit and are
        // written, the 5000 of b.png do not. The record was filled before the child started, so
        // the child works on its own copy.
        const Expected<Paths> paths = saveOverwriteImages(
            {{dir / "a.png", Bytes(60, 'a')}, {dir / "b.png", Bytes(5000, 'b')}}, handedOut);
        return paths.ok() ? std::string("written") : paths.error();
      },
      false);
  EXPECT_EQ(got, "覆盖文件失败 (b.png): " + std::string(std::strerror(EFBIG)));
  EXPECT_EQ(readText(dir / "a.png"), std::string(60, 'a'));
  // Writing straight into b.png would have cut the old content before the error came.
  EXPECT_EQ(readText(dir / "b.png"), "old b");
  EXPECT_EQ(namesIn(dir.path()), (Paths{"a.png", "b.png"}));
}

TEST_F(SaveOverwriteImages, ALinkKeepsPointingAtTheFileThatGetsTheContent) {
  writeFile(dir / "real/target.png", "old");
  // An unusual mode on the target, so that the check below cannot pass by way of a default.
  chmod((dir / "real/target.png").c_str(), 0604);
  std::filesystem::create_symlink(dir / "real/target.png", dir / "link.png");
  ASSERT_EQ(handOut({dir / "link.png"}, handedOut), 1u);
  const Expected<Paths> paths =
      saveOverwriteImages({{dir / "link.png", bytesOf("new")}}, handedOut);
  ASSERT_TRUE(paths.ok()) << paths.error();
  // The caller gets back the path it sent, not the target the content went to.
  EXPECT_EQ(*paths, Paths{dir / "link.png"});
  // Renaming a new file over link.png itself would have put a regular file in place of the link
  // and left the target old.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.png"));
  EXPECT_EQ(readText(dir / "real/target.png"), "new");
  EXPECT_EQ(modeOf(dir / "real/target.png"), 0604u);
  // Looks beside the target, where a temporary file meant to replace it would lie.
  EXPECT_EQ(namesIn(dir / "real"), Paths{"target.png"});
}

// A dropped folder may hold links to files anywhere (an unpacked archive can); overwriting
// through one must not reach outside the folder, while links inside it and a link given
// directly are written through as before.
TEST_F(SaveOverwriteImages, ALinkFromADroppedFolderIsWrittenThroughOnlyToAFileInsideIt) {
  writeFile(dir / "Pictures/x.jpg", "outside original");
  writeFile(dir / "drop/real.jpg", "inside original");
  writeFile(dir / "dropped-elsewhere/y.jpg", "sibling original");
  std::filesystem::create_symlink(dir / "Pictures/x.jpg", dir / "drop/a.jpg");
  // A relative target is resolved from the link's own folder, so this one leads to drop/real.jpg.
  std::filesystem::create_symlink("real.jpg", dir / "drop/b.jpg");
  // A sibling whose name starts like the folder's is still outside it.
  std::filesystem::create_symlink(dir / "dropped-elsewhere/y.jpg", dir / "drop/c.jpg");
  // The three links and real.jpg make four. Links that lead outside are listed like the others;
  // the refusal comes only when they are written.
  ASSERT_EQ(handOut({dir / "drop"}, handedOut), 4u);

  const Expected<Paths> inside =
      saveOverwriteImages({{dir / "drop/b.jpg", bytesOf("inside new")}}, handedOut);
  ASSERT_TRUE(inside.ok()) << inside.error();
  EXPECT_EQ(readText(dir / "drop/real.jpg"), "inside new");

  // Sent one at a time, because the first refusal ends a list and would hide the second.
  for (const char* name : {"a.jpg", "c.jpg"}) {
    const Expected<Paths> outside =
        saveOverwriteImages({{dir / ("drop/" + std::string(name)), bytesOf("written")}}, handedOut);
    ASSERT_FALSE(outside.ok()) << name;
    EXPECT_EQ(outside.error(),
              "覆盖文件失败 (" + std::string(name) + "): " + kOutsideDroppedFolder);
  }
  EXPECT_EQ(readText(dir / "Pictures/x.jpg"), "outside original");
  EXPECT_EQ(readText(dir / "dropped-elsewhere/y.jpg"), "sibling original");
  // A refusal must not replace the link with a regular file either.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "drop/a.jpg"));
  EXPECT_EQ(hiddenBelow(dir.path()), Paths{});

  // The user named the link itself: its target is what they gave.
  HandedOutPaths direct;
  // A separate record is needed: handedOut knows the same path as part of the dropped folder,
  // while here the link was listed on its own and is not bound to that folder.
  ASSERT_EQ(handOut({dir / "drop/a.jpg"}, direct), 1u);
  ASSERT_TRUE(saveOverwriteImages({{dir / "drop/a.jpg", bytesOf("chosen")}}, direct).ok());
  EXPECT_EQ(readText(dir / "Pictures/x.jpg"), "chosen");
}

// Set-id bits survive only while the written file keeps the old owner and group.
TEST(ModeOfReplacement, DropsSetIdBitsWhenTheOwnerChanges) {
  // The rule works on a stat record and the ids of the new file, so it can be checked with made-up
  // values and without any privilege.
  struct stat old {};
  // 06755 is set-user-id (04000) and set-group-id (02000) on top of 0755. The file type is put in
  // as stat would give it and must not appear in the result.
  old.st_mode = S_IFREG | 06755;
  old.st_uid = 1000;
  old.st_gid = 100;
  const struct {
    uid_t owner;
    gid_t group;
    mode_t mode;
  } cases[] = {{1000, 100, 06755}, {1001, 100, 0755}, {1000, 101, 0755}, {0, 0, 0755}};
  // Either id alone is enough to lose both bits: 1000:101 keeps the owner but changes the group,
  // and 06755 becomes 0755. Ownership by root, 0:0, is no exception.
  for (const auto& c : cases) {
    EXPECT_EQ(modeOfReplacement(old, c.owner, c.group), c.mode) << c.owner << ":" << c.group;
  }
  // 01640 is the sticky bit on top of 0640; it outlives the change of owner from 1000 to 1001.
  old.st_mode = S_IFREG | 01640;
  EXPECT_EQ(modeOfReplacement(old, 1001, 100), 01640u) << "only set-id bits go";
}

// A set-id file owned by another user, rewritten by one who may not give files away: the new
// file is that user's and must not run as them.
TEST_F(SaveOverwriteImages, ASetIdFileWrittenByAnotherUserLosesItsSetIdBits) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user";
  writeFile(dir / "tool.png", "old");
  testing::handToUnprivileged(dir.path());
  // Comes after the folder was handed over, so that the folder belongs to the ordinary user and
  // the file to root.
  ASSERT_EQ(chown((dir / "tool.png").c_str(), 0, 0), 0);
  // Has to follow chown, which can clear the set-id bits. The write permission for others lets the
  // child's user pass the check that stops read-only files.
  ASSERT_EQ(chmod((dir / "tool.png").c_str(), 06777), 0);
  const std::string got = testing::runInChild(
      [&] {
        HandedOutPaths loaded;
        handOut({dir / "tool.png"}, loaded);
        const Expected<Paths> paths =
            saveOverwriteImages({{dir / "tool.png", bytesOf("new")}}, loaded);
        return paths.ok() ? std::string("written") : paths.error();
      },
      true);
  EXPECT_EQ(got, "written");
  EXPECT_EQ(readText(dir / "tool.png"), "new");
  // 06777 without the set-id bits 06000 leaves 0777: the other permissions are kept although the
  // owner changed.
  EXPECT_EQ(modeOf(dir / "tool.png"), 0777u);
}

// What may stand at a loaded path by the time its result is written; none of it is the file
// that was loaded, so nothing is written anywhere.
struct SwappedPath {
  std::string title;
  // Called between loading and saving; it must leave something at logo.svg, since the test expects
  // that name to be there afterwards.
  std::function<void(const TempDir&)> swap;  // replaces dir/logo.svg after loading
};

std::ostream& operator<<(std::ostream& out, const SwappedPath& c) {
  return out << c.title;
}

class SwappedPaths : public SaveOverwriteImages,
                     public ::testing::WithParamInterface<SwappedPath> {};

TEST_P(SwappedPaths, AreRefusedWithoutWritingAnything) {
  load({{"logo.svg", "<svg/>"}});
  // Plays the file that a swapped link could lead to. Its content is compared after the refusal.
  writeFile(dir / "home/.bashrc", "echo hello\n");
  GetParam().swap(dir);
  // Taken after the swap and without following links, so it tells a link from the file it points
  // at. The refused write must leave the same kind of thing at the path.
  const auto before = std::filesystem::symlink_status(dir / "logo.svg").type();
  const Expected<Paths> paths =
      saveOverwriteImages({{dir / "logo.svg", bytesOf("<svg>sent</svg>")}}, handedOut);
  ASSERT_FALSE(paths.ok());
  EXPECT_EQ(paths.error(), std::string("覆盖文件失败 (logo.svg): ") + kNotTheLoadedFile);
  EXPECT_EQ(readText(dir / "home/.bashrc"), "echo hello\n");
  EXPECT_EQ(std::filesystem::symlink_status(dir / "logo.svg").type(), before);
  // The one hidden name expected is the test's own .bashrc; a temporary file left beside it would
  // be a second.
  EXPECT_EQ(hiddenBelow(dir / "home"), Paths{dir / "home/.bashrc"});
  EXPECT_EQ(namesIn(dir.path()), (Paths{"home", "logo.svg"}));
}

// Comparing inodes alone would not be enough for these cases: a file made again may get the old
// number, and one rewritten in place keeps it. The sizes differ as well, for example 6 bytes for
// the loaded <svg/> against 13 for <svg>ed</svg>.
INSTANTIATE_TEST_SUITE_P(
    Loaded, SwappedPaths,
    ::testing::Values(
        SwappedPath{"linkToAnotherFile",
                    [](const TempDir& d) {
                      std::filesystem::remove(d / "logo.svg");
                      std::filesystem::create_symlink(d / "home/.bashrc", d / "logo.svg");
                    }},
        SwappedPath{"anotherFileMovedOverIt",
                    [](const TempDir& d) {
                      writeFile(d / "home/other.svg", "<svg>theirs</svg>");
                      // A rename keeps the inode of other.svg and takes it out of home, so the
                      // test still finds just .bashrc hidden there and the same two names at the
                      // top.
                      std::filesystem::rename(d / "home/other.svg", d / "logo.svg");
                    }},
        SwappedPath{"deletedAndMadeAgainUnderItsName",
                    [](const TempDir& d) {
                      // ext4 hands the freed inode to the
                      // next new file in the folder.
                      std::filesystem::remove(d / "logo.svg");
                      writeFile(d / "logo.svg", "<svg>new</svg>");
                    }},
        SwappedPath{"rewrittenInPlace",
                    [](const TempDir& d) { writeFile(d / "logo.svg", "<svg>ed</svg>"); }},
        SwappedPath{"aFolder",
                    [](const TempDir& d) {
                      std::filesystem::remove(d / "logo.svg");
                      makeFolder(d / "logo.svg");
                    }},
        SwappedPath{"linkToAFolder",
                    [](const TempDir& d) {
                      std::filesystem::remove(d / "logo.svg");
                      // Following this link ends at a folder, not at a regular file.
                      std::filesystem::create_directory_symlink(d / "home", d / "logo.svg");
                    }}),
    [](const auto& c) { return c.param.title; });

TEST_F(SaveOverwriteImages, AFileRemovedSinceLoadingIsNotCreatedAgain) {
  load({{"gone.png", "old"}});
  std::filesystem::remove(dir / "gone.png");
  // Replacing by rename would also work with nothing at the target, so a missing file has to be
  // noticed beforehand. It gets the same message as a swapped one.
  const Expected<Paths> paths =
      saveOverwriteImages({{dir / "gone.png", bytesOf("back")}}, handedOut);
  ASSERT_FALSE(paths.ok());
  EXPECT_EQ(paths.error(), std::string("覆盖文件失败 (gone.png): ") + kNotTheLoadedFile);
  EXPECT_EQ(namesIn(dir.path()), Paths{});
}

TEST_F(SaveOverwriteImages, AWrittenFileCanBeWrittenAgainButNotAfterItIsSwapped) {
  load({{"a.png", "old"}});
  ASSERT_TRUE(saveOverwriteImages({{dir / "a.png", bytesOf("first")}}, handedOut).ok());
  // The first write changed the file, so this one passes only because the record was brought up to
  // date with it.
  ASSERT_TRUE(saveOverwriteImages({{dir / "a.png", bytesOf("second")}}, handedOut).ok());
  EXPECT_EQ(readText(dir / "a.png"), "second");
  writeFile(dir / "b.png", "theirs");
  // Puts a file that was not handed out under the known path; the update after a write covers the
  // written file, not whatever comes to stand at its name.
  std::filesystem::rename(dir / "b.png", dir / "a.png");
  EXPECT_FALSE(saveOverwriteImages({{dir / "a.png", bytesOf("third")}}, handedOut).ok());
  EXPECT_EQ(readText(dir / "a.png"), "theirs");
}

TEST_F(SaveOverwriteImages, TheOwnerIsKeptWhenThePrivilegeAllowsIt) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  writeFile(dir / "theirs.png", "old");
  // A file newly made by root belongs to root, so the old ids have to be given to the replacement
  // explicitly. Both the user and the group are changed, so that each is checked.
  ASSERT_EQ(chown((dir / "theirs.png").c_str(), testing::kUnprivilegedId, testing::kUnprivilegedId),
            0);
  // Listed after the change of owner, so the remembered version describes the file as it will be
  // found.
  ASSERT_EQ(handOut({dir / "theirs.png"}, handedOut), 1u);
  ASSERT_TRUE(saveOverwriteImages({{dir / "theirs.png", bytesOf("new")}}, handedOut).ok());
  struct stat info {};
  ASSERT_EQ(stat((dir / "theirs.png").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, testing::kUnprivilegedId);
  EXPECT_EQ(info.st_gid, testing::kUnprivilegedId);
  EXPECT_EQ(readText(dir / "theirs.png"), "new");
}

}  // namespace
}  // namespace mqdz::files
