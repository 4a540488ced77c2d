#include "files/load_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <latch>
#include <mutex>

#include "base/read_file.h"
#include "files/collect_paths.h"
#include "files/parallel.h"
#include "platform/mime_registry.h"
#include "support/child_process.h"
#include "support/file_helpers.h"

namespace mqdz::files {
namespace {

using testing::bytesOf;
using testing::TempDir;
using testing::writeFile;

// A listed record as text, so that a list compares at a glance: id, name, type, size, root.
std::string shown(const ListedFile& r) {
  if (r.id.empty()) return "-";
  return r.id + "|" + r.name + "|" + r.mimeType + "|" + std::to_string(r.version.size) + "|" +
         r.root;
}

std::vector<std::string> shown(const std::vector<ListedFile>& records) {
  std::vector<std::string> out;
  for (const ListedFile& r : records) out.push_back(shown(r));
  return out;
}

class ListImageFiles : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(ListImageFiles, AnswersOneRecordPerFileInCollectionOrderWithTheFolderItCameFrom) {
  // Sizes differ a lot so that probes end in another order than they start.
  std::vector<std::string> expected;
  writeFile(dir / "IMG_1.JPEG", "jpeg bytes");
  expected.push_back(dir / "IMG_1.JPEG|IMG_1.JPEG|image/jpeg|10|");
  for (int i = 0; i < 40; ++i) {
    const std::string name = "img" + std::to_string(100 + i) + ".png";
    const auto size = static_cast<std::size_t>((40 - i) * 5000 + i);
    writeFile(dir / ("many/" + name), std::string(size, 'a'));
    expected.push_back(dir / ("many/" + name) + "|" + name + "|image/png|" + std::to_string(size) +
                       "|" + dir / "many");
  }
  writeFile(dir / "vector.svg", "<svg/>");
  expected.push_back(dir / "vector.svg|vector.svg|image/svg+xml|6|");
  EXPECT_EQ(shown(listImageFiles({dir / "IMG_1.JPEG", dir / "many", dir / "vector.svg"})),
            expected);
}

// A name may begin or end with a blank: the path is taken as it is, never trimmed.
TEST_F(ListImageFiles, NamesWithBlanksAroundThemAreTheirOwnFiles) {
  writeFile(dir / " shot.png", "lead");
  writeFile(dir / "album /a.png", "in folder");
  EXPECT_EQ(shown(listImageFiles({dir / " shot.png", dir / "album "})),
            (std::vector<std::string>{dir / " shot.png| shot.png|image/png|4|",
                                      dir / "album /a.png|a.png|image/png|9|" + dir / "album "}));
  EXPECT_EQ(shown(listImageFiles({dir / "shot.png"})), std::vector<std::string>{})
      << "no file has the trimmed name";
}

// The folder a file came from is kept with its links resolved, so that an overwrite can compare
// a link's target with it.
TEST_F(ListImageFiles, TheRootOfAFolderReachedThroughALinkIsWhereItReallyIs) {
  writeFile(dir / "real/a.png", "A");
  std::filesystem::create_directory_symlink(dir / "real", dir / "shortcut");
  const auto records = listImageFiles({dir / "shortcut"});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, dir / "shortcut/a.png");
  EXPECT_EQ(records[0].root, std::filesystem::canonical(dir / "real").string());
}

// The folders below the dropped folder are taken from the walk, as the path was given, so a
// folder reached through a link mirrors the same tree as the folder itself.
TEST_F(ListImageFiles, EachFileCarriesTheFoldersBetweenItsInputFolderAndItself) {
  writeFile(dir / "real/top.png", "T");
  writeFile(dir / "real/a/b/deep.jpg", "D");
  std::filesystem::create_directory_symlink(dir / "real", dir / "shortcut");
  for (const std::string& input : {dir / "real", dir / "shortcut", dir / "shortcut/"}) {
    std::vector<std::string> relative;
    for (const ListedFile& r : listImageFiles({input, dir / "real/top.png"})) {
      relative.push_back(r.relativeFolder);
    }
    EXPECT_EQ(relative, (std::vector<std::string>{"a/b", "", ""})) << input;
  }
}

TEST_F(ListImageFiles, TheSameFileTwiceGivesTwoEqualRecords) {
  writeFile(dir / "same.gif", "GIF89a");
  const auto records = listImageFiles({dir / "same.gif", dir / "same.gif"});
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], records[1]);
  EXPECT_EQ(shown(records[0]), dir / "same.gif|same.gif|image/gif|6|");
}

TEST_F(ListImageFiles, EmptyFilesAndEmptyInputs) {
  writeFile(dir / "zero.png", "");
  EXPECT_EQ(shown(listImageFiles({dir / "zero.png"})),
            std::vector<std::string>{dir / "zero.png|zero.png|image/png|0|"});
  EXPECT_TRUE(listImageFiles({}).empty());
  EXPECT_TRUE(listImageFiles({dir / "nothing-here.png", "  ", ""}).empty());
}

// A file listed carries the version it had, change time included.
TEST_F(ListImageFiles, TheVersionIsTheFilesWholeStatus) {
  writeFile(dir / "a.png", "AAAA");
  struct stat info {};
  ASSERT_EQ(stat((dir / "a.png").c_str(), &info), 0);
  const FileVersion listed = listImageFiles({dir / "a.png"}).at(0).version;
  EXPECT_EQ(listed, versionOf(info));
  EXPECT_EQ(listed.changedNs,
            std::int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec);
  EXPECT_EQ(listed.modifiedNs,
            std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec);
}

TEST_F(ListImageFiles, LinksAreFollowedAndBrokenOnesGiveEmptyRecords) {
  writeFile(dir / "target.bin", "linked content");
  writeFile(dir / "pics/inside.png", "x");
  std::filesystem::create_symlink(dir / "target.bin", dir / "link.png");
  std::filesystem::create_symlink(dir / "gone.png", dir / "dead.png");
  // A link to a folder counts as a file in a walk; it is no regular file.
  std::filesystem::create_directory_symlink(dir / "pics", dir / "album.png");
  EXPECT_EQ(
      shown(listImageFiles({dir.path()})),
      (std::vector<std::string>{"-", "-", dir / "link.png|link.png|image/png|14|" + dir.path(),
                                dir / "pics/inside.png|inside.png|image/png|1|" + dir.path()}));
}

// A file longer than the engines take is passed over: a sparse file claims the length
// without the disk.
TEST_F(ListImageFiles, AFileLongerThanTheEnginesTakeIsLeftOut) {
  writeFile(dir / "huge.jpg", "");
  std::filesystem::resize_file(dir / "huge.jpg", kMaxLoadBytes + 1);
  writeFile(dir / "small.jpg", "S");
  EXPECT_EQ(shown(listImageFiles({dir / "huge.jpg", dir / "small.jpg"})),
            (std::vector<std::string>{"-", dir / "small.jpg|small.jpg|image/jpeg|1|"}));
}

TEST(ReadRegularFile, ReadsUpToItsLimitAndRefusesLongerFilesWithEFBIG) {
  TempDir dir;
  writeFile(dir / "ten", "0123456789");
  struct stat info {};
  ASSERT_EQ(stat((dir / "ten").c_str(), &info), 0);
  FileIdentity read;
  const Expected<Bytes> whole = readRegularFile(dir / "ten", 10, &read);
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(*whole, bytesOf("0123456789"));
  EXPECT_EQ(read, identityOf(info));
  const Expected<Bytes> over = readRegularFile(dir / "ten", 9);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), std::strerror(EFBIG));
}

TEST_F(ListImageFiles, APipeWithAnImageNameIsNotWaitedFor) {
  ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0644), 0);
  writeFile(dir / "real.png", "R");
  EXPECT_EQ(shown(listImageFiles({dir / "pipe.png", dir / "real.png"})),
            (std::vector<std::string>{"-", dir / "real.png|real.png|image/png|1|"}));
}

// Root reads every file, so the listing runs in a child that has dropped to an ordinary user.
TEST_F(ListImageFiles, AFileThatMayNotBeReadLeavesAnEmptyRecordAtItsPlace) {
  writeFile(dir / "1.png", "one");
  writeFile(dir / "2.png", "two");
  writeFile(dir / "3.png", "three");
  testing::handToUnprivileged(dir.path());
  chmod((dir / "2.png").c_str(), 0);
  const std::string got = testing::runInChild(
      [&] {
        std::string out;
        for (const auto& record : listImageFiles({dir / "1.png", dir / "2.png", dir / "3.png"})) {
          out += shown(record) + "\n";
        }
        return out;
      },
      true);
  EXPECT_EQ(got, dir / "1.png|1.png|image/png|3|\n" + "-\n" + dir / "3.png|3.png|image/png|5|\n");
}

TEST(MimeRegistry, AnswersSharedMimeInfoTypesByNameAndNothingForUnknownNames) {
  if (!std::filesystem::exists("/usr/share/mime/globs2")) GTEST_SKIP() << "no shared-mime-info";
  const std::pair<std::string, std::string> cases[] = {
      {"a.png", "image/png"}, {"IMG_1.JPEG", "image/jpeg"}, {"b.jpg", "image/jpeg"},
      {"c.GIF", "image/gif"}, {"d.svg", "image/svg+xml"},   {"e.zzqqunknown", ""}};
  for (const auto& [name, mime] : cases)
    EXPECT_EQ(platform::registeredMimeType(name), mime) << name;
}

TEST(ParallelIndexes, VisitsEveryIndexOnce) {
  for (const std::size_t count : {0u, 1u, 7u, 8u, 9u, 100u}) {
    std::vector<std::atomic<int>> visits(count);
    forEachIndexInParallel(count, 8, [&](std::size_t i) { visits[i].fetch_add(1); });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(visits[i].load(), 1) << count << ":" << i;
  }
}

TEST(ParallelIndexes, RunsEightAtOnceAndNeverMore) {
  // The first eight calls wait for each other: they can only all return if eight run at the
  // same time. Later calls record how many run alongside them.
  std::latch firstEight(8);
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  forEachIndexInParallel(64, 8, [&](std::size_t i) {
    const int now = running.fetch_add(1) + 1;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    if (i < 8) firstEight.arrive_and_wait();
    running.fetch_sub(1);
  });
  EXPECT_EQ(most.load(), 8);
}

TEST(ParallelIndexes, RunsOnThreadsOtherThanTheCaller) {
  std::mutex mutex;
  std::vector<std::thread::id> ids;
  forEachIndexInParallel(4, 8, [&](std::size_t) {
    std::lock_guard lock(mutex);
    ids.push_back(std::this_thread::get_id());
  });
  ASSERT_EQ(ids.size(), 4u);
  for (const auto& id : ids) EXPECT_TRUE(id != std::this_thread::get_id());
}

}  // namespace
}  // namespace mqdz::files
