// The format classes and their limits against the table the views' queue is tested with too.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/format_queues.h"

namespace mqdz::cli {
namespace {

TEST(FormatLimits, ClassesAndLimitsMatchTheSharedTable) {
  std::ifstream in(std::string(MQDZ_FIXTURES) + "/shared_rules/format_limits.json");
  const nlohmann::json table = nlohmann::json::parse(in);
  // An empty table would let the loop below pass without checking anything.
  ASSERT_FALSE(table.empty());
  for (const auto& c : table) {
    const std::string name = c.at("name");
    SCOPED_TRACE(name);
    const std::string formatClass = formatClassOf(name);
    EXPECT_EQ(formatClass, c.at("class").get<std::string>());
    // The limit is looked up by the class just computed, so a wrong class can show up in both
    // checks.
    EXPECT_EQ(formatLimit(formatClass), c.at("limit").get<std::size_t>());
  }
}

TEST(FormatQueues, StartOrderIsLargestFirstAndInputOrderOnTies) {
  struct Case {
    const char* what;
    std::vector<std::uintmax_t> sizes;
    std::vector<std::size_t> order;
  };
  // The result lists input positions, not sizes: {5, 9, 5, 9} gives 1, 3 for the two nines and
  // then 0, 2 for the fives. A size that cannot be read counts as 0 and so starts last.
  const Case cases[] = {
      {"ascending photos", {10, 20, 30}, {2, 1, 0}},
      {"ties keep input order", {5, 9, 5, 9}, {1, 3, 0, 2}},
      {"unreadable sizes last", {0, 1}, {1, 0}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(startOrder(c.sizes), c.order);
  }
}

TEST(FormatQueues, EveryFileRunsOnce) {
  const std::vector<std::string> names = {"a.jpg", "b.png", "c.gif", "d.svg", "e.jpeg", "f.jpg"};
  const std::vector<std::uintmax_t> sizes = {1, 2, 3, 4, 5, 6};
  // Atomic counters stay correct even if files run at the same time. A count of exactly 1 catches
  // a skipped file as well as a repeated one.
  std::vector<std::atomic<int>> runs(names.size());
  runByFormatClass(names, sizes, [&](std::size_t i) { runs[i].fetch_add(1); });
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << names[i];
}

}  // namespace
}  // namespace mqdz::cli
