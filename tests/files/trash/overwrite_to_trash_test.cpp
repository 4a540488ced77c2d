#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "base/read_file.h"
#include "files/handed_out_paths.h"
#include "files/load_files.h"
#include "files/replace_file.h"
#include "files/save_overwrite.h"
#include "platform/trash.h"
#include "support/file_helpers.h"
#include "support/trash_home.h"

namespace mqdz::files {
namespace {

namespace fs = std::filesystem;
using testing::bytesOf;
using testing::exists;
using testing::homeTrash;
using testing::makeFolder;
using testing::namesIn;
using testing::readText;
using testing::TempDir;
using testing::trashHome;
using testing::writeFile;
using Paths = std::vector<std::string>;

FileVersion versionAt(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return versionOf(info);
}

// The original path a record in the trash names, %-escapes undone.
std::string recordedPath(const std::string& info) {
  const std::string text = readText(info);
  const std::size_t at = text.find("\nPath=");
  if (!text.starts_with("[Trash Info]\n") || at == std::string::npos) return "<no Path>";
  const std::size_t end = text.find('\n', at + 1);
  const std::string escaped = text.substr(at + 6, end - at - 6);
  g_autofree char* path = g_uri_unescape_string(escaped.c_str(), nullptr);
  return path != nullptr ? path : "<bad escape>";
}

// Hidden entries below a folder: an overwrite leaves no temporary file behind.
Paths hiddenBelow(const std::string& folder) {
  Paths hidden;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".")) hidden.push_back(entry.path());
  }
  return hidden;
}

class OverwriteToTrash : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing::expectOwnTrash());
    fs::remove_all(homeTrash());
  }

  // A file below the home folder, where the home trash takes it.
  std::string original(const std::string& name, const std::string& content) {
    const std::string path = work + "/" + name;
    writeFile(path, content);
    return path;
  }

  // What the trash holds: the names below files/ and info/.
  Paths trashFiles() const { return namesIn(homeTrash() + "/files"); }
  Paths trashRecords() const { return namesIn(homeTrash() + "/info"); }

  const std::string work = trashHome() + "/work";
};

// The original is in the trash as the file manager would put it there, restorable to where it
// was; the result is at the path.
TEST_F(OverwriteToTrash, MovesTheOriginalToTheTrashWhereItCanBeRestored) {
  for (const std::string name : {"photo.jpg", "我的 照片%1.png"}) {
    SCOPED_TRACE(name);
    const std::string path = original("album/" + name, "original " + name);
    const FileVersion loaded = versionAt(path);
    auto written = replaceFileContent(path, loaded, "", bytesOf("smaller"), platform::moveToTrash);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(readText(path), "smaller");
    EXPECT_EQ(*written, versionAt(path));
    EXPECT_NE(written->file, loaded.file);

    const std::string trashed = homeTrash() + "/files/" + name;
    EXPECT_EQ(readText(trashed), "original " + name);
    EXPECT_EQ(versionAt(trashed).file, loaded.file) << "moved, not copied";
    EXPECT_EQ(recordedPath(homeTrash() + "/info/" + name + ".trashinfo"), path);
    EXPECT_TRUE(hiddenBelow(work).empty());
  }
  EXPECT_EQ(trashFiles(), (Paths{"photo.jpg", "我的 照片%1.png"}));
}

// Through the list: a path written goes on naming its new version, so it can be written again;
// every original stays in the trash under a name of its own.
TEST_F(OverwriteToTrash, AListWritesEachFileAndKeepsEveryOriginal) {
  const std::string a = original("a.png", "old a");
  const std::string b = original("b.gif", "old b");
  HandedOutPaths handedOut;
  for (const ListedFile& r : listImageFiles({a, b})) {
    handedOut.remember(r.id, {r.version, r.root, r.relativeFolder});
  }
  auto first = saveOverwriteImages({{a, bytesOf("new a")}, {b, bytesOf("new b")}}, handedOut,
                                   platform::moveToTrash);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, (Paths{a, b}));
  auto again = saveOverwriteImages({{a, bytesOf("newer a")}}, handedOut, platform::moveToTrash);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(readText(a), "newer a");
  EXPECT_EQ(readText(b), "new b");
  const Paths files = trashFiles();
  ASSERT_EQ(files.size(), 3u);
  Paths contents;
  for (const std::string& name : files)
    contents.push_back(readText(homeTrash() + "/files/" + name));
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (Paths{"new a", "old a", "old b"}));
  EXPECT_EQ(trashRecords().size(), 3u);
}

// A result of another format goes beside the original, which the trash takes whole; the new
// file keeps the original's place in the list of handed-out paths.
TEST_F(OverwriteToTrash, AResultWrittenBesideSendsItsOriginalToTheTrash) {
  const std::string path = original("beside/photo.jpg", "original");
  const FileVersion loaded = versionAt(path);
  HandedOutPaths handedOut;
  handedOut.remember(path, {loaded, "", ""});
  auto written = saveOverwriteImages({{path, bytesOf("webp"), "photo.webp"}}, handedOut,
                                     platform::moveToTrash);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(*written, Paths{work + "/beside/photo.webp"});
  EXPECT_EQ(namesIn(work + "/beside"), Paths{"photo.webp"});
  EXPECT_EQ(readText(work + "/beside/photo.webp"), "webp");
  EXPECT_EQ(readText(homeTrash() + "/files/photo.jpg"), "original");
  EXPECT_EQ(versionAt(homeTrash() + "/files/photo.jpg").file, loaded.file) << "moved, not copied";
  EXPECT_EQ(recordedPath(homeTrash() + "/info/photo.jpg.trashinfo"), path);
  ASSERT_TRUE(handedOut.find(work + "/beside/photo.webp"));
  EXPECT_EQ(handedOut.find(work + "/beside/photo.webp")->version,
            versionAt(work + "/beside/photo.webp"));
  EXPECT_TRUE(hiddenBelow(work).empty());
}

// The result cannot follow the original (its temporary file vanished): the original comes back
// from the trash, the very same file, and the trash holds nothing of it any more.
TEST_F(OverwriteToTrash, AFailingRenamePutsTheOriginalBack) {
  const std::string path = original("photo.jpg", "original");
  const FileVersion loaded = versionAt(path);
  const MoveToTrash trashThenLoseTheResult = [&](const std::string& target,
                                                 const FileIdentity& file) {
    auto trashed = platform::moveToTrash(target, file);
    for (const auto& entry : fs::directory_iterator(work)) {
      if (entry.path().filename().string().starts_with(".overwrite-")) fs::remove(entry.path());
    }
    return trashed;
  };
  auto written = replaceFileContent(path, loaded, "", bytesOf("new"), trashThenLoseTheResult);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), std::strerror(ENOENT));
  EXPECT_EQ(readText(path), "original");
  EXPECT_EQ(versionAt(path).file, loaded.file);
  EXPECT_TRUE(trashFiles().empty());
  EXPECT_TRUE(trashRecords().empty());
  EXPECT_TRUE(hiddenBelow(work).empty());
}

// The home trash as a link to a folder on another file system, for the scope.
class TrashElsewhere {
 public:
  TrashElsewhere() {
    char pattern[] = "/dev/shm/mqdz-trash-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    folder_ = pattern;
    makeFolder(trashHome() + "/data");
    fs::create_directory_symlink(folder_, homeTrash());
  }
  ~TrashElsewhere() {
    std::error_code ignored;
    fs::remove(homeTrash(), ignored);
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

bool secondFileSystemAtDevShm() {
  struct stat shm {
  }, home{};
  return stat("/dev/shm", &shm) == 0 && stat(trashHome().c_str(), &home) == 0 &&
         shm.st_dev != home.st_dev && access("/dev/shm", W_OK) == 0;
}

// A home trash on another file system could only take a copy: the file is not touched and no
// result is written.
TEST_F(OverwriteToTrash, ATrashThatWouldCopyIsRefusedAndNothingIsWritten) {
  if (!secondFileSystemAtDevShm()) GTEST_SKIP() << "no second writable file system at /dev/shm";
  const TrashElsewhere elsewhere;
  ASSERT_FALSE(elsewhere.folder().empty());
  const std::string path = original("photo.jpg", "original");
  const FileVersion loaded = versionAt(path);

  auto written = replaceFileContent(path, loaded, "", bytesOf("new"), platform::moveToTrash);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), platform::kTrashNotSupported);
  EXPECT_EQ(readText(path), "original");
  EXPECT_EQ(versionAt(path), loaded);
  EXPECT_TRUE(hiddenBelow(work).empty());
  EXPECT_TRUE(namesIn(elsewhere.folder()).empty());
}

// Whether GIO offers a trash for the file at `path`.
bool canTrash(const std::string& path) {
  g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
  g_autoptr(GFileInfo) info = g_file_query_info(file, G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH,
                                                G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  return info != nullptr &&
         g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH);
}

// Where the desktop keeps no trash (GIO has none for the system's own mounts, such as the
// shared memory at /dev/shm), the overwrite writes nothing and says why.
TEST_F(OverwriteToTrash, WhereTheDesktopHasNoTrashNothingIsWritten) {
  if (!secondFileSystemAtDevShm()) GTEST_SKIP() << "no second writable file system at /dev/shm";
  char pattern[] = "/dev/shm/mqdz-trash-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const std::string path = folder + "/photo.jpg";
  writeFile(path, "original");
  if (canTrash(path)) {
    fs::remove_all(folder);
    GTEST_SKIP() << "this desktop has a trash at /dev/shm";
  }
  const FileVersion loaded = versionAt(path);
  auto written = replaceFileContent(path, loaded, "", bytesOf("new"), platform::moveToTrash);
  EXPECT_FALSE(written.ok());
  if (!written.ok()) {
    EXPECT_EQ(written.error(), platform::kTrashNotSupported);
  }
  EXPECT_EQ(readText(path), "original");
  EXPECT_EQ(versionAt(path), loaded);
  EXPECT_EQ(namesIn(folder), Paths{"photo.jpg"});
  fs::remove_all(folder);
}

TEST_F(OverwriteToTrash, WithoutTheTrashNothingGoesThere) {
  const std::string path = original("photo.jpg", "original");
  auto written = replaceFileContent(path, versionAt(path), "", bytesOf("new"));
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(readText(path), "new");
  EXPECT_FALSE(exists(homeTrash()));
}

// The trash is searched for the checked file itself, not for whatever GIO moved.
TEST_F(OverwriteToTrash, AnEntryThatIsNotTheCheckedFileIsNotTakenForIt) {
  const std::string path = original("photo.jpg", "original");
  const std::string other = original("other.jpg", "other");
  auto trashed = platform::moveToTrash(path, versionAt(other).file);
  ASSERT_FALSE(trashed.ok());
  EXPECT_EQ(trashed.error(), platform::kTrashedFileNotFound);
  EXPECT_EQ(readText(homeTrash() + "/files/photo.jpg"), "original") << "left for the user";
}

TEST_F(OverwriteToTrash, PuttingBackNeverReplacesWhatIsNowAtThePath) {
  const std::string path = original("photo.jpg", "original");
  auto trashed = platform::moveToTrash(path, versionAt(path).file);
  ASSERT_TRUE(trashed.ok()) << trashed.error();
  EXPECT_EQ(*trashed, (platform::TrashedFile{homeTrash() + "/files/photo.jpg",
                                             homeTrash() + "/info/photo.jpg.trashinfo"}));
  writeFile(path, "newcomer");
  const Status back = platform::putBackFromTrash(*trashed, path);
  ASSERT_FALSE(back.ok());
  EXPECT_EQ(back.error(), std::strerror(EEXIST));
  EXPECT_EQ(readText(path), "newcomer");
  EXPECT_EQ(readText(trashed->file), "original");
  EXPECT_TRUE(exists(trashed->info));

  fs::remove(path);
  ASSERT_TRUE(platform::putBackFromTrash(*trashed, path).ok());
  EXPECT_EQ(readText(path), "original");
  EXPECT_TRUE(trashFiles().empty());
  EXPECT_TRUE(trashRecords().empty());
}

}  // namespace
}  // namespace mqdz::files
