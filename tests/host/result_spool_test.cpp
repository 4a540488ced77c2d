#include "host/result_spool.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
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
  auto spool = ResultSpool::open(folder.path);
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
  auto spool = ResultSpool::open(folder.path);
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
  auto spool = ResultSpool::open("/nonexistent-folder/for-results");
  ASSERT_FALSE(spool);
  EXPECT_NE(spool.error().find("/nonexistent-folder/for-results"), std::string::npos)
      << spool.error();
}

// A disk that fills up must not lose an output: it stays in memory instead.
TEST(HeldOutputs, StayInMemoryWhenTheSpoolCannotTakeThem) {
  Folder folder;
  auto spool = ResultSpool::open(folder.path);
  ASSERT_TRUE(spool) << spool.error();
  HeldImages held(*spool);
  const Bytes small = pattern(1000, 3);
  const Bytes big = pattern(4 << 20, 4);
  const auto spooled = held.keepBytes(small, "image/png");

  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
  // Writing past the limit fails with EFBIG instead of raising SIGXFSZ once it is ignored.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tight{1 << 20, original.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  const auto kept = held.keepBytes(big, "image/jpeg");
  setrlimit(RLIMIT_FSIZE, &original);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(held.find(kept).value(), big);
  HeldBytes shown = held.atAddress(HeldImages::address(kept));
  ASSERT_TRUE(shown.bytes);
  EXPECT_EQ(*shown.bytes, big);
  EXPECT_EQ(shown.contentType, "image/jpeg");
  EXPECT_EQ(held.find(spooled).value(), small);
  EXPECT_LT((*spool)->allocated(), big.size());

  held.release(spooled);
  held.release(kept);
  EXPECT_EQ(held.find(kept).error(), kImageReleased);
  EXPECT_EQ((*spool)->allocated(), 0u);
}

}  // namespace
}  // namespace mqdz
