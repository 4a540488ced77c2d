#include "shell/served_once.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace mqdz::shell {
namespace {

Bytes bytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// What a fetch of `uri` answers; nothing once the bytes were released.
std::optional<Bytes> fetched(ServedOnce& served, const std::string& uri) {
  auto bytes = served.take(uri);
  if (!bytes) return std::nullopt;
  return *bytes;
}

TEST(ServedOnce, AnswersEachAddressOnceWithItsOwnBytes) {
  ServedOnce served;
  const std::string a = served.keep(bytesOf("first"));
  const std::string b = served.keep(bytesOf("second"));
  EXPECT_TRUE(a.starts_with("app://mqdz/loaded/")) << a;
  EXPECT_NE(a, b);
  EXPECT_EQ(served.size(), 2u);
  EXPECT_EQ(fetched(served, b), bytesOf("second"));
  EXPECT_EQ(fetched(served, a), bytesOf("first"));
  // Fetched once, released: a second fetch finds nothing, and the store holds no share.
  EXPECT_EQ(fetched(served, a), std::nullopt);
  EXPECT_EQ(served.size(), 0u);
}

TEST(ServedOnce, SharedBytesAreNotCopiedAndItsShareEndsWhenFetched) {
  ServedOnce served;
  auto bytes = std::make_shared<const Bytes>(bytesOf("held elsewhere too"));
  const std::string uri = served.keep(bytes);
  EXPECT_EQ(bytes.use_count(), 2);
  auto taken = served.take(uri);
  EXPECT_EQ(taken.get(), bytes.get());
  taken.reset();
  EXPECT_EQ(bytes.use_count(), 1);
}

TEST(ServedOnce, AddressesNotGivenOutAnswerNothing) {
  ServedOnce served;
  const std::string kept = served.keep(bytesOf("x"));
  for (const std::string& uri :
       {std::string("app://mqdz/loaded/"), std::string("app://mqdz/loaded/99"), kept + "0",
        kept + "?x", std::string("app://mqdz/loaded/-1"), std::string("app://mqdz/index.html"),
        std::string("app://other/loaded/1")}) {
    EXPECT_EQ(fetched(served, uri), std::nullopt) << uri;
  }
  EXPECT_EQ(fetched(served, kept), bytesOf("x"));
}

TEST(ServedOnce, KeepsAndTakesFromManyThreadsWithoutLosingAnEntry) {
  ServedOnce served;
  constexpr int kThreads = 8;
  constexpr int kEach = 200;
  std::vector<std::vector<std::string>> addresses(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        addresses[t].push_back(served.keep(bytesOf(std::to_string(t * kEach + i))));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::string> distinct;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      distinct.insert(addresses[t][i]);
      EXPECT_EQ(fetched(served, addresses[t][i]), bytesOf(std::to_string(t * kEach + i)));
    }
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(served.size(), 0u);
}

}  // namespace
}  // namespace mqdz::shell
