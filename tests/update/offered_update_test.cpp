/*
 * Checks that a package can be fetched only if it is the one last offered. OfferedUpdate keeps the
 * latest offer, through remember or through check, which asks the service, and match later
 * compares an address and a hash with it. On success match returns the stored manifest and
 * signature, which verifyManifest can then check. The second test runs a real service process and
 * compares an object that has a public key with one that has none.
 */
#include "update/offered_update.h"

#include <gtest/gtest.h>

#include "support/file_helpers.h"
#include "support/log_capture.h"
#include "support/service_process.h"
#include "support/signing.h"

namespace mqdz::update {
namespace {

// The signature is the same in all offers and plays no part in matching. It is there to show that
// match hands back the stored offer.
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
  // Before any offer, every match must fail, and with this same error.
  EXPECT_EQ(offered.match("https://a.example/1.zip", "aa").error(), kNotOffered);

  offered.remember(offer("https://a.example/1.zip", "aa"));
  // Replaces the first offer, so only the newest one can match.
  offered.remember(offer("https://a.example/2.zip", "bb"));
  struct Case {
    const char* url;
    const char* sha256;
    bool matches;
  };
  // Address and hash must both come from the same offer. The newest address with the older hash
  // fails, and so does the right hash at another host.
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

  // An answer without an update must clear the stored offer; otherwise a withdrawn package could
  // still be fetched.
  offered.remember(UpdateCheckResult{});  // the service no longer offers anything
  EXPECT_FALSE(offered.match("https://a.example/2.zip", "bb").ok());
}

// The check is sent whatever the build, so the device id is made and the service sees this
// device; only a build with a public key takes the offer. The missing key is logged once.
TEST(OfferedUpdate, ABuildWithoutAPublicKeyAsksButTakesNoOffer) {
  test::TempDir data;
  test::TempDir config;
  // Points the configuration at an empty folder, so the state file looked for below can only come
  // from this test, and the user's own settings stay untouched.
  test::ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
  test::writeFile(data.file("mqdz.zip"), "package");
  // The package is published for the architecture the test runs on, with a newer version and a
  // signature by the test key, so the missing public key is the only reason left to refuse it.
  auto published =
      test::runService({"publish", "--db", data.file("db.sqlite"), "--files", data.file("files"),
                        "--version", test::kNewerVersion, "--arch", runningArch(), "--key",
                        test::signingKeyFile("test_signing_key.pem"), data.file("mqdz.zip")});
  ASSERT_EQ(published.exitStatus, 0) << published.err;
  test::ServiceProcess service(data.file("db.sqlite"), data.file("files"), data.file("log"));
  client::APIClient client{
      client::ClientConfig{"mqdz", service.url(), "mqdz", test::kRunningVersion}};

  test::LogCapture logged;
  OfferedUpdate keyless("");
  // Two rounds, because the warning must be logged at the first check and not again at the second.
  for (int i = 0; i < 2; ++i) {
    auto result = keyless.check(client);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_FALSE(result->hasUpdate);
    // The check succeeds, but address and version are blanked, so a caller that shows them cannot
    // present an update it may not install.
    EXPECT_EQ(result->downloadURL, "");
    EXPECT_EQ(result->latestVersion, "");
  }
  // The state file shows that the check got as far as preparing the device's identity and did not
  // stop at the missing key.
  EXPECT_TRUE(test::exists(config.file("mqdz/auth_state.json")));
  EXPECT_EQ(logged.text(), "warning 本程序构建时未内置更新公钥，不接受任何更新\n");
  auto offered = keyless.check(client).value();
  EXPECT_EQ(keyless.match(service.url() + "/files/mqdz.zip", offered.sha256).error(), kNotOffered);

  // The same client and service now yield an offer, so the difference lies in the key alone.
  OfferedUpdate keyed(test::testPublicKey());
  auto result = keyed.check(client);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_TRUE(result->hasUpdate);
  EXPECT_EQ(result->latestVersion, test::kNewerVersion);
  auto matched = keyed.match(result->downloadURL, result->sha256);
  ASSERT_TRUE(matched.ok()) << matched.error();
  // What match returns is enough to verify the package's hash later, without asking the service
  // again.
  EXPECT_TRUE(
      verifyManifest({matched->manifest, matched->signature}, test::testPublicKey(), result->sha256)
          .ok());
}

}  // namespace
}  // namespace mqdz::update
