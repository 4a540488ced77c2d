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

LoadedFile recordFor(const std::string& path, const std::string& name, const std::string& mime,
                     const std::string& content) {
  return {path, name, mime, bytesOf(content)};
}

class LoadImageFiles : public ::testing::Test {
 protected:
  TempDir dir;
  HandedOutPaths handedOut;
};

TEST_F(LoadImageFiles, AnswersOneRecordPerFileInCollectionOrder) {
  // Sizes differ a lot so that reads end in another order than they start.
  std::vector<std::string> inputs;
  std::vector<LoadedFile> expected;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "img" + std::to_string(100 + i) + ".png";
    const std::string content(static_cast<std::size_t>((40 - i) * 5000 + i),
                              static_cast<char>('a' + i % 26));
    writeFile(dir / ("many/" + name), content);
    expected.push_back(recordFor(dir / ("many/" + name), name, "image/png", content));
  }
  writeFile(dir / "IMG_1.JPEG", "jpeg bytes");
  writeFile(dir / "vector.svg", "<svg/>");
  expected.insert(expected.begin(),
                  recordFor(dir / "IMG_1.JPEG", "IMG_1.JPEG", "image/jpeg", "jpeg bytes"));
  expected.push_back(recordFor(dir / "vector.svg", "vector.svg", "image/svg+xml", "<svg/>"));
  EXPECT_EQ(loadImageFiles({" " + dir / "IMG_1.JPEG", dir / "many", dir / "vector.svg"}, handedOut),
            expected);
  for (const LoadedFile& record : expected) EXPECT_TRUE(handedOut.find(record.id));
}

TEST_F(LoadImageFiles, TheSameFileTwiceGivesTwoEqualRecords) {
  writeFile(dir / "same.gif", "GIF89a");
  const auto records = loadImageFiles({dir / "same.gif", dir / "same.gif"}, handedOut);
  const LoadedFile one = recordFor(dir / "same.gif", "same.gif", "image/gif", "GIF89a");
  EXPECT_EQ(records, (std::vector<LoadedFile>{one, one}));
}

TEST_F(LoadImageFiles, EmptyFilesAndEmptyInputs) {
  writeFile(dir / "zero.png", "");
  EXPECT_EQ(loadImageFiles({dir / "zero.png"}, handedOut),
            (std::vector<LoadedFile>{{dir / "zero.png", "zero.png", "image/png", {}}}));
  EXPECT_TRUE(loadImageFiles({}, handedOut).empty());
  EXPECT_TRUE(loadImageFiles({dir / "nothing-here.png", "  "}, handedOut).empty());
}

TEST_F(LoadImageFiles, AFileDeletedAfterCollectingLeavesAnEmptyRecordAtItsPlace) {
  writeFile(dir / "a.png", "A");
  writeFile(dir / "b.png", "B");
  writeFile(dir / "c.png", "C");
  const std::vector<std::string> paths = collectImagePaths({dir.path()});
  ASSERT_EQ(paths.size(), 3u);
  std::filesystem::remove(dir / "b.png");
  EXPECT_EQ(readImageRecords(paths, handedOut),
            (std::vector<LoadedFile>{recordFor(dir / "a.png", "a.png", "image/png", "A"),
                                     {},
                                     recordFor(dir / "c.png", "c.png", "image/png", "C")}));
  EXPECT_FALSE(handedOut.find(dir / "b.png").has_value());
  EXPECT_FALSE(handedOut.find("").has_value());
}

TEST_F(LoadImageFiles, LinksAreReadThroughAndBrokenOnesGiveEmptyRecords) {
  writeFile(dir / "target.bin", "linked content");
  writeFile(dir / "pics/inside.png", "x");
  std::filesystem::create_symlink(dir / "target.bin", dir / "link.png");
  std::filesystem::create_symlink(dir / "gone.png", dir / "dead.png");
  // A link to a folder counts as a file in a walk; reading it fails.
  std::filesystem::create_directory_symlink(dir / "pics", dir / "album.png");
  EXPECT_EQ(loadImageFiles({dir.path()}, handedOut),
            (std::vector<LoadedFile>{
                {},
                {},
                recordFor(dir / "link.png", "link.png", "image/png", "linked content"),
                recordFor(dir / "pics/inside.png", "inside.png", "image/png", "x")}));
}

// A file longer than the engines take is passed over unread: a sparse file claims the length
// without the disk, and reading it would take that much memory.
TEST_F(LoadImageFiles, AFileLongerThanTheEnginesTakeIsNotRead) {
  writeFile(dir / "huge.jpg", "");
  std::filesystem::resize_file(dir / "huge.jpg", kMaxLoadBytes + 1);
  writeFile(dir / "small.jpg", "S");
  EXPECT_EQ(
      loadImageFiles({dir.path()}, handedOut),
      (std::vector<LoadedFile>{{}, recordFor(dir / "small.jpg", "small.jpg", "image/jpeg", "S")}));
  EXPECT_FALSE(handedOut.find(dir / "huge.jpg").has_value());
}

// Listing checks a file as reading does, without reading it: the same records, each with the
// size of the content reading gives, and the same paths remembered.
TEST_F(LoadImageFiles, ListingAnswersWhatReadingWouldForEveryKindOfEntry) {
  writeFile(dir / "photo.jpg", "jpeg bytes");
  writeFile(dir / "zero.png", "");
  writeFile(dir / "target.bin", "linked content");
  std::filesystem::create_symlink(dir / "target.bin", dir / "link.png");
  std::filesystem::create_symlink(dir / "gone.png", dir / "dead.png");
  writeFile(dir / "pics/inside.gif", "GIF89a");
  std::filesystem::create_directory_symlink(dir / "pics", dir / "album.png");
  ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0644), 0);
  writeFile(dir / "huge.jpg", "");
  std::filesystem::resize_file(dir / "huge.jpg", kMaxLoadBytes + 1);
  HandedOutPaths listedPaths;
  const std::vector<ListedFile> listed = listImageFiles({dir.path()}, listedPaths);
  const std::vector<LoadedFile> loaded = loadImageFiles({dir.path()}, handedOut);
  ASSERT_EQ(listed.size(), loaded.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const LoadedFile& want = loaded[i];
    EXPECT_EQ(listed[i].id, want.id) << i;
    EXPECT_EQ(listed[i].name, want.name) << i;
    EXPECT_EQ(listed[i].mimeType, want.mimeType) << i;
    if (!want.id.empty()) {
      EXPECT_EQ(listed[i].version.size, want.content.size()) << want.id;
    }
    EXPECT_EQ(listedPaths.find(want.id), handedOut.find(want.id)) << want.id;
  }
  EXPECT_EQ(std::count_if(listed.begin(), listed.end(), [](auto& r) { return r.id.empty(); }), 4)
      << "the dead link, the folder link, the pipe and the huge file";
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

TEST_F(LoadImageFiles, APipeWithAnImageNameIsNotWaitedFor) {
  ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0644), 0);
  writeFile(dir / "real.png", "R");
  EXPECT_EQ(
      loadImageFiles({dir.path()}, handedOut),
      (std::vector<LoadedFile>{{}, recordFor(dir / "real.png", "real.png", "image/png", "R")}));
}

// Root reads every file, so the loading runs in a child that has dropped to an ordinary user.
TEST_F(LoadImageFiles, AFileThatMayNotBeReadLeavesAnEmptyRecordAtItsPlace) {
  writeFile(dir / "1.png", "one");
  writeFile(dir / "2.png", "two");
  writeFile(dir / "3.png", "three");
  testing::handToUnprivileged(dir.path());
  chmod((dir / "2.png").c_str(), 0);
  const std::string got = testing::runInChild(
      [&] {
        HandedOutPaths childPaths;
        std::string out;
        for (const auto& record : loadImageFiles({dir.path()}, childPaths)) {
          out += record.id + "|" + std::string(record.content.begin(), record.content.end()) + "|" +
                 (childPaths.find(record.id).has_value() ? "remembered" : "-") + "\n";
        }
        return out;
      },
      true);
  EXPECT_EQ(got, dir / "1.png|one|remembered\n" + "||-\n" + dir / "3.png|three|remembered\n");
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
