#include "host/result_spool.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "host/held_images.h"

namespace mqdz {
namespace {

namespace fs = std::filesystem;

Bytes pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

struct Folder {
  fs::path path;
  Folder() {
    std::string name = (fs::temp_directory_path() / "spool-XXXXXX").string();
    path = ::mkdtemp(name.data());
  }
  ~Folder() { fs::remove_all(path); }
};

TEST(ResultSpool, KeepsBytesUnnamedAndGivesTheirSpaceBackWhenDropped) {
  Folder folder;
  auto spool = ResultSpool::open(folder.path, kMaxSpoolBytes);
  ASSERT_TRUE(spool) << spool.error();
  const Bytes first = pattern(3 << 20, 1);
  const Bytes second = pattern(1 << 20, 2);
  const Bytes empty;
  auto a = (*spool)->put(first);
  auto b = (*spool)->put(second);
  auto c = (*spool)->put(empty);
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(fs::is_empty(folder.path));  // nothing for anyone to find or leave behind
  EXPECT_EQ((*b)->read().value(), second);
  EXPECT_EQ((*a)->read().value(), first);
  EXPECT_EQ((*c)->read().value(), empty);
  EXPECT_GE((*spool)->allocated(), first.size() + second.size());

  // A dropped output's room is punched out while others are still held.
  a->reset();
  EXPECT_LT((*spool)->allocated(), first.size());
  EXPECT_EQ((*b)->read().value(), second);
  b->reset();
  c->reset();
  EXPECT_EQ((*spool)->allocated(), 0u);

  // The file starts over and holds new outputs as before.
  auto d = (*spool)->put(second);
  ASSERT_TRUE(d);
  EXPECT_EQ((*d)->read().value(), second);
}

TEST(ResultSpool, ConcurrentPutsAndReadsKeepEachOutputWhole) {
  Folder folder;
  auto spool = ResultSpool::open(folder.path, kMaxSpoolBytes);
  ASSERT_TRUE(spool) << spool.error();
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        const Bytes bytes = pattern(static_cast<std::size_t>(1000 + i * 997 + t),
                                    static_cast<std::uint8_t>(t * 50 + i));
        auto kept = (*spool)->put(bytes);
        if (!kept || (*kept)->read().value() != bytes) ++wrong[static_cast<std::size_t>(t)];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
  EXPECT_EQ((*spool)->allocated(), 0u);
}

TEST(ResultSpool, AFolderThatCannotTakeFilesFailsWithTheSystemsText) {
  auto spool = ResultSpool::open("/nonexistent-folder/for-results", kMaxSpoolBytes);
  ASSERT_FALSE(spool);
  EXPECT_NE(spool.error().find("/nonexistent-folder/for-results"), std::string::npos)
      << spool.error();
}

// An output the spool cannot take fails on its own instead of growing the window's memory;
// the outputs already held stay readable.
TEST(HeldOutputs, AnOutputTheSpoolCannotTakeFailsAndOthersStay) {
  Folder folder;
  auto spool = ResultSpool::open(folder.path, kMaxSpoolBytes);
  ASSERT_TRUE(spool) << spool.error();
  HeldImages held(*spool);
  const Bytes small = pattern(1000, 3);
  const Bytes big = pattern(4 << 20, 4);
  const auto spooled = held.keepBytes(small, "image/png");
  ASSERT_TRUE(spooled) << spooled.error();

  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
  // Writing past the limit fails with EFBIG instead of raising SIGXFSZ once it is ignored.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tight{1 << 20, original.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  const auto kept = held.keepBytes(big, "image/jpeg");
  setrlimit(RLIMIT_FSIZE, &original);
  std::signal(SIGXFSZ, previous);

  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error(), std::strerror(EFBIG));
  EXPECT_EQ(held.size(), 1u) << "nothing kept for the failed output";
  EXPECT_EQ(held.find(*spooled).value(), small);
  held.release(*spooled);
  EXPECT_EQ(held.find(*spooled).error(), kImageReleased);
  EXPECT_EQ((*spool)->allocated(), 0u);
}

// The spool holds at most its cap of live bytes: the output that would pass it fails with the
// text the views show on its item; once others are dropped there is room again.
TEST(HeldOutputs, TheCapFailsTheOutputThatWouldPassIt) {
  Folder folder;
  auto spool = ResultSpool::open(folder.path, 10000);
  ASSERT_TRUE(spool) << spool.error();
  HeldImages held(*spool);
  const auto first = held.keepBytes(pattern(6000, 1), "image/png");
  const auto second = held.keepBytes(pattern(4000, 2), "image/png");
  ASSERT_TRUE(first && second);
  const auto over = held.keepBytes(pattern(1, 3), "image/png");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), kCacheFull);
  EXPECT_EQ(over.error(), std::string("缓存空间不足，无法保存压缩结果"));
  held.release(*first);
  const auto after = held.keepBytes(pattern(6000, 4), "image/png");
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(held.find(*after).value(), pattern(6000, 4));
  EXPECT_EQ(held.find(*second).value(), pattern(4000, 2));
}

TEST(ResultSpool, LivesInTheUsersCacheFolderCappedByItsFreeSpace) {
  const struct {
    const char* xdg;
    const char* home;
    fs::path folder;
  } cases[] = {{"/x/cache", "/home/u", "/x/cache/mqdz"},
               {nullptr, "/home/u", "/home/u/.cache/mqdz"},
               {"", "/home/u", "/home/u/.cache/mqdz"},
               {"relative/cache", "/home/u", "/home/u/.cache/mqdz"}};
  for (const auto& c : cases) {
    EXPECT_EQ(cacheFolderOf(c.xdg, c.home), c.folder) << (c.xdg ? c.xdg : "(unset)");
  }
  EXPECT_EQ(spoolCapFor(0), 0u);
  EXPECT_EQ(spoolCapFor(8000), 2000u);
  EXPECT_EQ(spoolCapFor(std::uint64_t{16} << 30), kMaxSpoolBytes);
  EXPECT_EQ(spoolCapFor(std::uint64_t{100} << 40), std::uint64_t{4} << 30);

  // Opened for real under a cache home that does not exist yet: the folder is made for this
  // user only and no name is left in it.
  Folder home;
  ASSERT_EQ(::setenv("XDG_CACHE_HOME", (home.path / "cache").c_str(), 1), 0);
  auto spool = ResultSpool::openInUserCache();
  ::unsetenv("XDG_CACHE_HOME");
  ASSERT_TRUE(spool) << spool.error();
  const fs::path made = home.path / "cache/mqdz";
  ASSERT_TRUE(fs::is_directory(made));
  EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all);
  auto kept = (*spool)->put(pattern(5000, 9));
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_TRUE(fs::is_empty(made));
  EXPECT_EQ((*kept)->read().value(), pattern(5000, 9));
}

// Before the program writes over a loaded file, the items that show it keep their original in
// the spool, not in the window's memory.
TEST(HeldFiles, OriginalsKeptBeforeAnOverwriteGoToTheSpool) {
  Folder folder;
  auto spool = ResultSpool::open(folder.path, kMaxSpoolBytes);
  ASSERT_TRUE(spool) << spool.error();
  HeldImages held(*spool);
  const fs::path photo = folder.path / "photo.jpg";
  const Bytes original = pattern(2 << 20, 5);
  {
    std::FILE* out = std::fopen(photo.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(original.data(), 1, original.size(), out);
    std::fclose(out);
  }
  struct stat info {};
  ASSERT_EQ(::stat(photo.c_str(), &info), 0);
  const auto a = held.keepFile(photo, versionOf(info), "image/jpeg");
  const auto b = held.keepFile(photo, versionOf(info), "image/jpeg");
  ASSERT_TRUE(held.keepOriginalsOf(photo));
  EXPECT_GE((*spool)->allocated(), original.size());
  EXPECT_LT((*spool)->allocated(), 2 * original.size() + 4096) << "read once for both items";
  fs::remove(photo);
  EXPECT_EQ(held.find(a).value(), original);
  EXPECT_EQ(held.find(b).value(), original);
  held.release(a);
  held.release(b);
  EXPECT_EQ((*spool)->allocated(), 0u);
}

// Held refs cannot be guessed from one another.
TEST(HeldFiles, RefsAreNotCountedUp) {
  HeldImages held;
  std::int64_t previous = 0;
  int following = 0;
  for (int i = 0; i < 20; ++i) {
    const std::int64_t ref = held.keepFile("/nowhere.png", {}, "image/png");
    EXPECT_GT(ref, 0);
    EXPECT_LT(ref, std::int64_t{1} << 53) << "the page keeps refs as numbers";
    if (ref == previous + 1) ++following;
    previous = ref;
  }
  EXPECT_LT(following, 3);
  EXPECT_EQ(held.atAddress("app://mqdz/held/1").bytes, nullptr);
}

}  // namespace
}  // namespace mqdz
