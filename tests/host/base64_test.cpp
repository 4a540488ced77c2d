/*
 * Pins encodeBase64 and decodeBase64 to padded standard base64. Known pairs are checked in both
 * directions, all 256 byte values make a round trip, and malformed texts must give one fixed error
 * instead of partial bytes.
 */
#include "base64.h"

#include <gtest/gtest.h>

#include <string>

namespace mqdz {
namespace {

Bytes bytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

struct Pair {
  const char* plain;
  const char* encoded;
};

class Base64Pairs : public testing::TestWithParam<Pair> {};

TEST_P(Base64Pairs, EncodesAndDecodesBothWays) {
  const Pair& p = GetParam();
  EXPECT_EQ(encodeBase64(bytesOf(p.plain)), p.encoded);
  auto decoded = decodeBase64(p.encoded);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(*decoded, bytesOf(p.plain));
}

// RFC 4648, section 10.
INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64Pairs,
                         testing::Values(Pair{"", ""}, Pair{"f", "Zg=="}, Pair{"fo", "Zm8="},
                                         Pair{"foo", "Zm9v"}, Pair{"foob", "Zm9vYg=="},
                                         Pair{"fooba", "Zm9vYmE="}, Pair{"foobar", "Zm9vYmFy"}));

TEST(Base64, EveryByteValueSurvivesTheRoundTrip) {
  Bytes all;
  // The bytes run 255, 254, 253 and so on, so the text starts with "//79"; 256 is 85 threes and
  // one over, so it ends in "==".
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(255 - i));
  std::string text = encodeBase64(all);
  EXPECT_EQ(
      text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
      std::string::npos);
  auto back = decodeBase64(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, all);
}

class Base64Invalid : public testing::TestWithParam<const char*> {};

TEST_P(Base64Invalid, IsRefusedWithTheBridgeText) {
  auto decoded = decodeBase64(GetParam());
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "不是有效的 base64");
}

// Some texts have a length divisible by four and fail for another reason: "Zg==Zg==" has padding
// in the middle, and "Zm9v-_==" uses the URL alphabet.
INSTANTIATE_TEST_SUITE_P(Texts, Base64Invalid,
                         testing::Values("Zg", "Zg=", "Zm9vY", "Z===", "====", "=Zg=", "Zm=v",
                                         "Zg==Zg==", "Zm9*", "Zm9v\n", "Zm 9v",
                                         "Zm9v-_==", "data:image/png;base64,Zm9v"));

}  // namespace
}  // namespace mqdz
