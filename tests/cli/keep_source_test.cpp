// Whether a result replaces its source, against the table the views' rows are tested with too.
#include "cli/keep_source.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace mqdz::cli {
namespace {

TEST(KeepSource, MatchesTheSharedTable) {
  std::ifstream in(std::string(MQDZ_FIXTURES) + "/shared_rules/keep_source.json");
  const nlohmann::json table = nlohmann::json::parse(in);
  ASSERT_FALSE(table.empty());
  for (const auto& c : table) {
    SCOPED_TRACE(c.at("case").get<std::string>());
    const auto source = c.at("source").get<std::uint64_t>();
    const auto result = c.at("result").get<std::uint64_t>();
    // Cases without a minimum take the default.
    const bool keep = c.contains("minSaving")
                          ? keepsSource(source, result, c.at("minSaving").get<unsigned>())
                          : keepsSource(source, result);
    EXPECT_EQ(keep, c.at("keep").get<bool>());
  }
}

}  // namespace
}  // namespace mqdz::cli
