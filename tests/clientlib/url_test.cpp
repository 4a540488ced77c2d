/*
 * Checks URL parsing and the rule on which hosts may be reached over which scheme. The rule works
 * on parsed parts, so each address in its table goes through parseUrl first and must parse; a
 * refusal then comes from the rule and not from the parser.
 */
#include "clientlib/url.h"

#include <gtest/gtest.h>

namespace mqdz::client {
namespace {

TEST(TransportRule, HttpsAnywherePlainHttpOnlyToLoopback) {
  struct Case {
    const char* url;
    const char* error;  // nullptr: allowed
  };
  const char* refused = "仅本机地址可使用 HTTP，其他地址必须使用 HTTPS";
  const Case cases[] = {
      {"https://api.example.com/x", nullptr},
      {"HTTPS://api.example.com", nullptr},
      {"http://127.0.0.1:8080/x", nullptr},
      {"http://127.255.3.4/", nullptr},
      {"http://localhost:1/", nullptr},
      {"http://LocalHost/", nullptr},
      {"http://[::1]:9/", nullptr},
      {"http://example.com/", refused},
      {"http://128.0.0.1/", refused},
      {"http://10.0.0.1/", refused},
      {"http://[::2]/", refused},
      {"http://localhost.example.com/", refused},
      {"http://127.0.0.1.example.com/", refused},
      {"ftp://127.0.0.1/x", "不支持的协议: ftp"},
      {"file:///etc/passwd", "不支持的协议: file"},
  };
  for (const auto& c : cases) {
    auto parts = parseUrl(c.url);
    ASSERT_TRUE(parts.ok()) << c.url << ": " << parts.error();
    auto allowed = checkTransportAllowed(*parts);
    if (c.error == nullptr) {
      EXPECT_TRUE(allowed.ok()) << c.url << ": " << allowed.error();
    } else {
      ASSERT_FALSE(allowed.ok()) << c.url;
      EXPECT_EQ(allowed.error(), c.error) << c.url;
    }
  }
}

TEST(ParseUrl, GivesTheDecodedPathWithoutQueryOrFragment) {
  auto parts = parseUrl("https://h.example/dir/a%20b.zip?token=1#top");
  ASSERT_TRUE(parts.ok()) << parts.error();
  EXPECT_EQ(parts->scheme, "https");
  EXPECT_EQ(parts->host, "h.example");
  // %20 becomes a space, and "?token=1" and "#top" are cut off.
  EXPECT_EQ(parts->path, "/dir/a b.zip");
}

TEST(ParseUrl, RefusesAddressesWithoutScheme) {
  // The last one has a scheme but no host.
  for (const char* url : {"", "no scheme here", "/just/a/path", "http://"}) {
    EXPECT_FALSE(parseUrl(url).ok()) << url;
  }
}

}  // namespace
}  // namespace mqdz::client
