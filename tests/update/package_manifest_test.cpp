/*
 * Tests the signed description of a package in the order it is used. manifestText writes the
 * fields as one exact string, verifyManifest checks the signature over those bytes, reads the
 * fields back and compares the hash with the package's, and checkManifestFits then decides whether
 * the package suits the running program. The signature covers the text and not the parsed fields,
 * so a single added blank makes it invalid.
 */
#include "update/package_manifest.h"

#include <gtest/gtest.h>

#include "support/signing.h"
#include "update/package_signature.h"

namespace mqdz::update {
namespace {

// 64 hex digits, the length of a SHA-256 value. The letter a also makes a difference between
// capital and small letters visible.
const std::string kHash(64, 'a');

// Field order and the lack of blanks are fixed here because the signature is made over this text;
// another layout of the same fields would not verify.
TEST(ManifestText, IsCompactJsonInFieldOrder) {
  EXPECT_EQ(manifestText({"mqdz", "26.10.010900", "linux", "amd64", kHash}),
            R"({"productCode":"mqdz","version":"26.10.010900","platform":"linux","arch":"amd64",)"
            R"("sha256":")" +
                kHash + R"("})");
}

TEST(VerifyManifest, AcceptsOnlyTheKeysSignatureOverTheseBytesForThisPackage) {
  const SignedManifest good = test::signManifest(test::manifestFor(kHash));
  // The package's hash is given in capitals with blanks around it and must still match, so it is
  // trimmed and lowered before comparing.
  auto accepted = verifyManifest(good, test::testPublicKey(), " " + std::string(64, 'A') + "\n");
  ASSERT_TRUE(accepted.ok()) << accepted.error();
  EXPECT_EQ(accepted->version, test::kNewerVersion);
  // The hash returned is the manifest's own small-letter form, not the spelling passed in.
  EXPECT_EQ(accepted->sha256, kHash);

  // Signs any text with the right key, so rows that use it pass the signature check and fail only
  // at reading the text or its fields.
  auto unsignedText = [](std::string text) {
    return SignedManifest{text,
                          signText(text, test::signingKeyFile("test_signing_key.pem")).value()};
  };
  struct Case {
    const char* label;
    SignedManifest manifest;
    std::string publicKey;
    std::string error;
  };
  // Each row spoils one thing. The missing key and the missing signature have their own messages,
  // while a wrong key and a changed text share one. The last row has a valid signature but speaks
  // of another hash, which keeps a genuine manifest from being used for a different package.
  const std::vector<Case> cases = {
      {"no key built in", good, "", "本程序未内置更新公钥"},
      {"no manifest", {"", good.signature}, test::testPublicKey(), "缺少签名"},
      {"no signature", {good.manifest, ""}, test::testPublicKey(), "缺少签名"},
      {"another key", test::signManifest(test::manifestFor(kHash), "other_signing_key.pem"),
       test::testPublicKey(), "签名不正确"},
      {"a blank added", {good.manifest + " ", good.signature}, test::testPublicKey(), "签名不正确"},
      {"a broken key", good, "AAAA", "内置公钥无效"},
      {"signed text that is no manifest", unsignedText("[1]"), test::testPublicKey(),
       "签名清单无效"},
      {"a field missing", unsignedText(R"({"productCode":"mqdz","version":"2"})"),
       test::testPublicKey(), "签名清单无效"},
      {"another package", test::signManifest(test::manifestFor(std::string(64, 'b'))),
       test::testPublicKey(), "签名清单与更新包不符"},
  };
  for (const auto& c : cases) {
    auto result = verifyManifest(c.manifest, c.publicKey, kHash);
    ASSERT_FALSE(result.ok()) << c.label;
    EXPECT_EQ(result.error(), c.error) << c.label;
  }
}

TEST(CheckManifestFits, RefusesOtherProgramsAndVersionsNotAboveTheRunningOne) {
  const RunningProgram running{"mqdz", "26.09.081007", "linux", "amd64"};
  struct Case {
    PackageManifest manifest;
    std::string error;  // "": fits
  };
  // Versions compare part by part as numbers: 25.12 is below 26.09 because 25 against 26 decides
  // before 12 against 09. An extra part, as in 26.09.081007.1, ranks above the same version
  // without it, and -rc ranks below. An equal version is refused. The rows for another platform or
  // product carry a higher version, so their error cannot come from the version rule.
  const Case cases[] = {
      {{"mqdz", "26.10.010900", "linux", "amd64", kHash}, ""},
      {{"mqdz", "26.09.081008", "linux", "amd64", kHash}, ""},
      {{"mqdz", "26.09.081007.1", "linux", "amd64", kHash}, ""},
      {{"mqdz", "26.09.081007", "linux", "amd64", kHash},
       "更新包版本 26.09.081007 不高于当前版本 26.09.081007"},
      {{"mqdz", "26.09.081007-rc", "linux", "amd64", kHash},
       "更新包版本 26.09.081007-rc 不高于当前版本 26.09.081007"},
      {{"mqdz", "25.12.311200", "linux", "amd64", kHash},
       "更新包版本 25.12.311200 不高于当前版本 26.09.081007"},
      {{"mqdz", "26.10.010900", "windows", "amd64", kHash},
       "更新包与本程序不匹配: 更新包用于 windows/amd64，本程序是 linux/amd64"},
      {{"mqdz", "26.10.010900", "linux", "arm64", kHash},
       "更新包与本程序不匹配: 更新包用于 linux/arm64，本程序是 linux/amd64"},
      {{"other", "26.10.010900", "linux", "amd64", kHash},
       "更新包与本程序不匹配: 更新包属于 other，本程序是 mqdz"},
  };
  for (const auto& c : cases) {
    auto fits = checkManifestFits(c.manifest, running);
    if (c.error.empty()) {
      EXPECT_TRUE(fits.ok()) << c.manifest.version << ": " << fits.error();
    } else {
      ASSERT_FALSE(fits.ok()) << manifestText(c.manifest);
      EXPECT_EQ(fits.error(), c.error);
    }
  }
  // A release candidate runs below its release, and takes it.
  EXPECT_TRUE(checkManifestFits({"mqdz", "26.09.081007", "linux", "amd64", kHash},
                                {"mqdz", "26.09.081007-rc", "linux", "amd64"})
                  .ok());
}

}  // namespace
}  // namespace mqdz::update
