/*
 * Drives the window methods through the real dispatch with a fake window behind them, and checks
 * which addresses may go to the browser. A call is sent as message text; the main loop runs what
 * the bridge posts and hands back the reply text. The fake notes each action and its thread, so
 * the tests can compare both the order and the place of the work.
 */
#include "host/window_methods.h"

#include <gtest/gtest.h>

#include <thread>

#include "host/browser_url.h"
#include "support/main_loop.h"

namespace mqdz {
namespace {

using testing::message;

// Records which service ran and whether it ran on the main thread.
struct FakeWindow {
  // Actions in the order they ran. The services point back to this object, so it has to outlive
  // the method table; the tests declare it first.
  std::vector<std::string> done;
  bool maximised = false;
  bool offMain = false;

  WindowServices services(std::thread::id mainThread) {
    // Makes an action that only records its name. The mainThread id is copied in, so the check
    // does not depend on the loop object.
    auto note = [this, mainThread](const char* what) {
      return [this, mainThread, what] {
        // Stays true once any recorded action ran on another thread, so a single check at the end
        // covers them all.
        offMain = offMain || std::this_thread::get_id() != mainThread;
        done.emplace_back(what);
      };
    };
    // Toggling flips a real flag, so the next question about the window's state has to give the
    // other answer. That question itself is not recorded.
    return {.toggleMaximise =
                [this, note] {
                  note("toggle")();
                  maximised = !maximised;
                },
            .isMaximised = [this] { return maximised; },
            .minimise = note("minimise"),
            .quit = note("quit"),
            .startMove = note("move")};
  }
};

TEST(WindowMethods, CarryOutTheServicesOnTheMainThread) {
  testing::MainLoop loop;
  FakeWindow window;
  MethodTable t;
  addWindowMethods(t, window.services(loop.owner()));
  auto table = std::make_shared<const MethodTable>(std::move(t));
  // A missing reply becomes a text that matches no expected value, so a hang shows as a failed
  // comparison.
  auto ask = [&](const char* method) {
    auto reply = loop.call(table, message(method, Json::array()));
    return reply.value_or("no reply");
  };
  EXPECT_EQ(ask("WindowIsMaximised"), R"({"ok":true,"result":false})");
  EXPECT_EQ(ask("WindowToggleMaximise"), R"({"ok":true,"result":null})");
  EXPECT_EQ(ask("WindowIsMaximised"), R"({"ok":true,"result":true})");
  EXPECT_EQ(ask("WindowToggleMaximise"), R"({"ok":true,"result":null})");
  EXPECT_EQ(ask("WindowIsMaximised"), R"({"ok":true,"result":false})");
  EXPECT_EQ(ask("WindowMinimise"), R"({"ok":true,"result":null})");
  EXPECT_EQ(ask("WindowStartMove"), R"({"ok":true,"result":null})");
  EXPECT_EQ(ask("Quit"), R"({"ok":true,"result":null})");
  // The three questions about the state leave no entry, so eight calls give five actions.
  EXPECT_EQ(window.done,
            (std::vector<std::string>{"toggle", "toggle", "minimise", "move", "quit"}));
  EXPECT_FALSE(window.offMain);
}

TEST(WindowMethods, BrowserOpenURLRefusesWhatIsNoWebAddressBeforeOpeningAnything) {
  testing::MainLoop loop;
  FakeWindow window;
  MethodTable t;
  addWindowMethods(t, window.services(loop.owner()));
  auto table = std::make_shared<const MethodTable>(std::move(t));
  // These cover a local file, a script, the program's own scheme, a bare path and something a
  // command would take for an option.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "app://mqdz/index.html",
                          "/usr/bin/xterm", "--help"}) {
    auto reply = loop.call(table, message("BrowserOpenURL", Json::array({url})));
    ASSERT_TRUE(reply);
    EXPECT_EQ(Json::parse(*reply),
              (Json{{"ok", false},
                    {"error", std::string("只能在浏览器中打开 http 或 https 地址: ") + url}}));
  }
  // A wrong number of arguments is answered as an error reply too. The raw text is compared here,
  // so the order of the keys counts.
  EXPECT_EQ(loop.call(table, message("BrowserOpenURL", Json::array())),
            R"({"ok":false,"error":"参数无效: 应有 1 个参数，收到 0 个"})");
}

struct UrlCase {
  const char* url;
  bool accepted;
};

class BrowserUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(BrowserUrl, OnlyHttpAndHttpsAddressesWithAHostPass) {
  Status checked = checkBrowserUrl(GetParam().url);
  EXPECT_EQ(checked.ok(), GetParam().accepted);
  // The error repeats the address exactly as given, including spaces or a line break in it.
  if (!checked) {
    EXPECT_EQ(checked.error(),
              std::string("只能在浏览器中打开 http 或 https 地址: ") + GetParam().url);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, BrowserUrl,
    ::testing::Values(
        UrlCase{"https://example.com", true}, UrlCase{"http://example.com/path?q=1#top", true},
        UrlCase{"HTTPS://EXAMPLE.COM/", true}, UrlCase{"https://例子.中国/页面", true},
        UrlCase{"http://", false}, UrlCase{"https:///path", false}, UrlCase{"https://?q", false},
        UrlCase{"https://exa mple.com", false}, UrlCase{"https://example.com/\n", false},
        UrlCase{"http:example.com", false}, UrlCase{"ftp://example.com", false},
        UrlCase{"mailto:a@example.com", false}, UrlCase{"file:///etc/passwd", false},
        UrlCase{"", false}, UrlCase{" https://example.com", false}));

}  // namespace
}  // namespace mqdz
