#include "clientlib/config.h"

#include <gtest/gtest.h>

#include "support/file_helpers.h"

namespace mqdz::client {
namespace {

TEST(ServerURLSetting, EnvironmentOverridesTheBuildSetting) {
  {
    test::ScopedEnv env("MQDZ_SERVER_URL", nullptr);
    EXPECT_EQ(serverURLSetting(), MQDZ_SERVER_URL_BUILD);
  }
  {
    test::ScopedEnv env("MQDZ_SERVER_URL", "");
    EXPECT_EQ(serverURLSetting(), MQDZ_SERVER_URL_BUILD);
  }
  {
    test::ScopedEnv env("MQDZ_SERVER_URL", "http://127.0.0.1:9/");
    EXPECT_EQ(serverURLSetting(), "http://127.0.0.1:9/");
  }
}

TEST(DefaultClientConfig, NamesThisProduct) {
  test::ScopedEnv env("MQDZ_SERVER_URL", "https://svc.example");
  ClientConfig config = defaultClientConfig("26.09.081007");
  EXPECT_EQ(config.productCode, "mqdz");
  EXPECT_EQ(config.serverURL, "https://svc.example");
  EXPECT_EQ(config.configDir, "mqdz");
  EXPECT_EQ(config.currentVersion, "26.09.081007");
}

}  // namespace
}  // namespace mqdz::client
