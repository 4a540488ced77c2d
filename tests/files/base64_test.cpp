/*
 * Pins the base64 codec from both sides: known pairs in each direction, round trips over all byte
 * values, and texts the decoder must refuse. Decoding returns an Expected, so each test asserts
 * its state before reading the bytes or the error.
 */
#include "files/base64.h"

#include <gtest/gtest.h>

#include "support/file_helpers.h"

namespace mqdz {
namespace {

using files::testing::bytesOf;

TEST(Base64, EncodesTheStandardVectors) {
  // The last pair reaches the two signs outside letters and digits: the bits of fb ff split into
  // 62, 63 and 60, which are +, / and 8.
  const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"},
                                                       {"\xfb\xff", "+/8="}};
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(encodeBase64(bytesOf(plain)), encoded) << plain;
    const Expected<Bytes> decoded = decodeBase64(encoded);
    ASSERT_TRUE(decoded.ok()) << encoded;
    EXPECT_EQ(*decoded, bytesOf(plain)) << encoded;
  }
}

TEST(Base64, EveryByteValueSurvivesTheRoundTripAtEachLength) {
  Bytes all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  // These lengths leave remainders 2, 0 and 1 when divided by 3, so the texts end in one, no and
  // two padding signs.
  for (std::size_t length : {std::size_t{254}, std::size_t{255}, std::size_t{256}}) {
    const Bytes part(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
    const Expected<Bytes> back = decodeBase64(encodeBase64(part));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, part);
  }
}

TEST(Base64, RefusesTextsThatAreNotStandardBase64) {
  // Wrong padding, whitespace, the URL-safe signs - and _ and a data URL prefix all give one
  // message.
  for (const std::string text :
       {"Zg", "Zg=", "Zm9vY", "Z===", "====", "=Zg=", "Zg==Zg==", "Zm9v\n", "Zm 9", "Zm9-", "Zm9_",
        "Zm9*", "=Zm9", "Zm=v", "Zm9v-_==", "data:image/png;base64,Zm9v"}) {
    const Expected<Bytes> decoded = decodeBase64(text);
    ASSERT_FALSE(decoded.ok()) << text;
    EXPECT_EQ(decoded.error(), "不是有效的 base64") << text;
  }
}

}  // namespace
}  // namespace mqdz
