/*
 * Checks the Content-Security-Policy text built from an index document. Inline scripts in the
 * document add their SHA-256 digests to script-src, and the other directives are searched for as
 * fixed text.
 */
#include <gtest/gtest.h>

#include "shell/pages.h"

namespace mqdz::shell {
namespace {

// Returns the directive without its closing semicolon, or up to the end of the policy if none
// follows. If script-src is absent, substr throws std::out_of_range and the test fails.
std::string scriptSources(const std::string& policy) {
  std::size_t from = policy.find("script-src ");
  std::size_t to = policy.find(';', from);
  return policy.substr(from, to - from);
}

TEST(ContentSecurityPolicy, AllowsExactlyTheIndexDocumentsInlineScriptsByTheirDigest) {
  // Digests computed independently (Python's hashlib) for these exact bodies.
  std::string index =
      "<html><head><script>\n  try { document.documentElement.classList.add('x') } catch (e) "
      "{}\n</script>\n<script type=\"module\" crossorigin src=\"./assets/index-1.js\"></script>"
      "</head><body><SCRIPT type=\"text/javascript\">window.a=1</SCRIPT></body></html>";
  // Three script elements give two digests: the one with a src adds none, and the upper-case
  // SCRIPT tag is recognised like the lower-case one.
  EXPECT_EQ(scriptSources(contentSecurityPolicy(index)),
            "script-src app: 'sha256-httC1JPSRuXBtEYYnQUpyr3i4iX6mJNIsd3a8s/SFsg=' "
            "'sha256-WpNQcWxgTJamkluTtRGYllok20MyGquJpWh9YXWGA4E='");
}

TEST(ContentSecurityPolicy, KeepsEverythingElseToTheProgramsOwnFiles) {
  std::string policy = contentSecurityPolicy("<html><script src=\"/a.js\"></script></html>");
  EXPECT_EQ(scriptSources(policy), "script-src app:");
  for (const char* directive :
       {"default-src app:;", "img-src app: blob: data:;", "style-src app: 'unsafe-inline';",
        "object-src 'none';", "frame-ancestors 'none'"}) {
    EXPECT_NE(policy.find(directive), std::string::npos) << directive;
  }
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
  // An empty document still gets a script-src, limited to app: addresses.
  EXPECT_EQ(scriptSources(contentSecurityPolicy("")), "script-src app:");
  // An unterminated script allows nothing.
  EXPECT_EQ(scriptSources(contentSecurityPolicy("<script>window.a=1")), "script-src app:");
}

}  // namespace
}  // namespace mqdz::shell
