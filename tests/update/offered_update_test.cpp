#include "update/offered_update.h"

#include <gtest/gtest.h>

namespace mqdz::update {
namespace {

UpdateCheckResult offer(std::string url, std::string sha256) {
  UpdateCheckResult result;
  result.hasUpdate = true;
  result.downloadURL = std::move(url);
  result.sha256 = std::move(sha256);
  result.signature = "c2lnbmF0dXJl";
  return result;
}

TEST(OfferedUpdate, MatchesOnlyTheAddressAndHashOfTheLastOffer) {
  OfferedUpdate offered;
  EXPECT_EQ(offered.match("https://a.example/1.zip", "aa").error(), kNotOffered);

  offered.remember(offer("https://a.example/1.zip", "aa"));
  offered.remember(offer("https://a.example/2.zip", "bb"));
  struct Case {
    const char* url;
    const char* sha256;
    bool matches;
  };
  const Case cases[] = {
      {"https://a.example/2.zip", "bb", true},
      {"https://a.example/1.zip", "aa", false},  // an older offer
      {"https://a.example/2.zip", "aa", false},
      {"https://evil.example/2.zip", "bb", false},
      {"https://a.example/2.zip", "", false},
  };
  for (const auto& c : cases) {
    auto matched = offered.match(c.url, c.sha256);
    ASSERT_EQ(matched.ok(), c.matches) << c.url << " " << c.sha256;
    if (matched) {
      EXPECT_EQ(matched->signature, "c2lnbmF0dXJl");
    }
  }

  offered.remember(UpdateCheckResult{});  // the service no longer offers anything
  EXPECT_FALSE(offered.match("https://a.example/2.zip", "bb").ok());
}

}  // namespace
}  // namespace mqdz::update
