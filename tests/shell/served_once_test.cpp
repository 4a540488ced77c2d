/*
 * Checks a store that gives each block of bytes an address and hands the block back once. keep()
 * returns the address, the first take() with it removes the entry, and a later one finds nothing.
 */
#include "shell/served_once.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace mqdz::shell {
namespace {

Bytes bytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

TEST(ServedOnce, AnswersEachAddressOnceWithItsOwnBytes) {
  ServedOnce served;
  const std::string a = served.keep(bytesOf("first"));
  const std::string b = served.keep(bytesOf("second"));
  EXPECT_TRUE(a.starts_with("app://mqdz/loaded/")) << a;
  EXPECT_NE(a, b);
  EXPECT_EQ(served.size(), 2u);
  // Taken in the reverse order of keeping, so a store that answered merely in sequence would fail.
  EXPECT_EQ(served.take(b), bytesOf("second"));
  EXPECT_EQ(served.take(a), bytesOf("first"));
  // Fetched once, released: a second fetch finds nothing.
  EXPECT_EQ(served.take(a), std::nullopt);
  EXPECT_EQ(served.size(), 0u);
}

TEST(ServedOnce, AddressesNotGivenOutAnswerNothing) {
  ServedOnce served;
  const std::string kept = served.keep(bytesOf("x"));
  // Near misses of a real address: no number, a number not given out, extra characters after a
  // valid address, a negative number, and another path or host.
  for (const std::string& uri :
       {std::string("app://mqdz/loaded/"), std::string("app://mqdz/loaded/99"), kept + "0",
        kept + "?x", std::string("app://mqdz/loaded/-1"), std::string("app://mqdz/index.html"),
        std::string("app://other/loaded/1")}) {
    EXPECT_EQ(served.take(uri), std::nullopt) << uri;
  }
  // The entry is still there, so the failed lookups above did not use it up.
  EXPECT_EQ(served.take(kept), bytesOf("x"));
}

// The keep() calls compete across threads; the take() calls follow on the main thread after the
// joins.
TEST(ServedOnce, KeepsAndTakesFromManyThreadsWithoutLosingAnEntry) {
  ServedOnce served;
  constexpr int kThreads = 8;
  constexpr int kEach = 200;
  std::vector<std::vector<std::string>> addresses(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Each thread appends only to its own inner vector, and the outer one is never resized, so
        // the test needs no lock. The text is unique per entry: thread 3 with i = 5 stores "605".
        addresses[t].push_back(served.keep(bytesOf(std::to_string(t * kEach + i))));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::string> distinct;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      distinct.insert(addresses[t][i]);
      EXPECT_EQ(served.take(addresses[t][i]), bytesOf(std::to_string(t * kEach + i)));
    }
  }
  // A repeated address would shrink the set below 8 * 200 = 1600.
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(served.size(), 0u);
}

}  // namespace
}  // namespace mqdz::shell
