// The format classes and their limits against the table the views' queue is tested with too.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/format_queues.h"

namespace mqdz::cli {
namespace {

TEST(FormatLimits, ClassesAndLimitsMatchTheSharedTable) {
  std::ifstream in(std::string(MQDZ_FIXTURES) + "/shared_rules/format_limits.json");
  const nlohmann::json table = nlohmann::json::parse(in);
  ASSERT_FALSE(table.empty());
  for (const auto& c : table) {
    const std::string name = c.at("name");
    SCOPED_TRACE(name);
    const std::string formatClass = formatClassOf(name);
    EXPECT_EQ(formatClass, c.at("class").get<std::string>());
    EXPECT_EQ(formatLimit(formatClass), c.at("limit").get<std::size_t>());
  }
}

}  // namespace
}  // namespace mqdz::cli
