/*
 * Exercises the path of a page call: a JSON message names a method and its arguments, bindMethod
 * decodes them into C++ types, and the result or error comes back as a JSON reply. The Bridge
 * fixture builds a small method table that counts its runs, and two parameterised suites send it
 * messages that must be refused or answered. The remaining tests cover the reply text, the thread
 * each method runs on, and exceptions.
 */
#include "host/bridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "support/main_loop.h"

namespace mqdz {
namespace {

using testing::message;

struct Upload {
  std::string name;
  std::string mimeType;
  Bytes content;
  static constexpr auto fields() {
    // Fields are decoded in this order and the first bad one is reported: an upload with name 7
    // and content "@" is refused for its name, not its base64.
    return std::tuple{field("name", &Upload::name), field("mimeType", &Upload::mimeType),
                      field("content", &Upload::content)};
  }
};

class Bridge : public ::testing::Test {
 protected:
  Bridge() {
    MethodTable t;
    t["Echo"] = {bindMethod([this](std::string text, std::int64_t n, bool flag) {
      ++runs;
      return Json{{"text", text}, {"n", n}, {"flag", flag}};
    })};
    // Elements must fit an int: 4294967296 is 2^32, which a plain cast would typically turn into
    // 0, so it has to be refused before the sum is made.
    t["Sum"] = {bindMethod([this](std::vector<int> xs) -> Expected<int> {
      ++runs;
      int sum = 0;
      for (int x : xs) sum += x;
      return sum;
    })};
    // Returning the upload unchanged sends the content through both directions, decoded from
    // base64 on the way in and encoded again on the way out.
    t["Store"] = {bindMethod([this](Upload file) {
      ++runs;
      return file;
    })};
    t["Nothing"] = {bindMethod([this]() -> Status {
      ++runs;
      return okStatus();
    })};
    // The method's own error text reaches the page unchanged, without the prefix the bridge puts
    // on its argument errors.
    t["Fails"] = {bindMethod([this]() -> Expected<std::string> {
      ++runs;
      return fail("保存文件失败 (a.png): 磁盘已满");
    })};
    table = std::make_shared<const MethodTable>(std::move(t));
  }

  // A missing reply is recorded as a failure and becomes JSON null, so the caller's comparison
  // fails too instead of dereferencing an empty result.
  Json call(const std::string& text) {
    auto reply = loop.call(table, text);
    if (!reply) {
      ADD_FAILURE() << "no reply to " << text;
      return nullptr;
    }
    return Json::parse(*reply);
  }

  // Atomic because bound methods add to it on other threads while the test body reads it.
  std::atomic<int> runs{0};
  std::shared_ptr<const MethodTable> table;
  // Declared last and so destroyed first, while the counter and the table that the methods use
  // still exist.
  testing::MainLoop loop;
};

Json failure(const std::string& text) {
  return Json{{"ok", false}, {"error", text}};
}
Json success(const Json& result) {
  return Json{{"ok", true}, {"result", result}};
}

struct Refused {
  std::string message;
  std::string error;
};

// Bridge is already a ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class BridgeRefuses : public Bridge, public ::testing::WithParamInterface<Refused> {};

TEST_P(BridgeRefuses, WithItsOwnTextAndWithoutRunningTheMethod) {
  EXPECT_EQ(call(GetParam().message), failure(GetParam().error));
  // An error text alone could also come from a method that had started, so the counter shows that
  // decoding failed first.
  EXPECT_EQ(runs, 0);
}

// Method names are case-sensitive, and argument and item positions in the texts count from 1. The
// integer limits are tried just outside the range: 9223372036854775808 is 2^63, one more than
// int64 holds, and 18446744073709551615 would become -1 if it were cast.
INSTANTIATE_TEST_SUITE_P(
    Calls, BridgeRefuses,
    ::testing::Values(
        Refused{message("Nope", Json::array()), "未知的方法: Nope"},
        Refused{message("echo", Json::array({"a", 1, true})), "未知的方法: echo"},
        Refused{message("Echo", Json::array({"a", 1})), "参数无效: 应有 3 个参数，收到 2 个"},
        Refused{message("Echo", Json::array({"a", 1, true, 4})),
                "参数无效: 应有 3 个参数，收到 4 个"},
        Refused{message("Nothing", Json::array({1})), "参数无效: 应有 0 个参数，收到 1 个"},
        Refused{message("Echo", Json::array({5, 1, true})), "参数无效: 第 1 个参数应为文本"},
        Refused{message("Echo", Json::array({"a", "3", true})), "参数无效: 第 2 个参数应为整数"},
        Refused{message("Echo", Json::array({"a", 1.5, true})), "参数无效: 第 2 个参数应为整数"},
        Refused{message("Echo", Json::array({"a", 1, "yes"})), "参数无效: 第 3 个参数应为布尔值"},
        // Numbers outside int64, as doubles and as unsigned integers.
        Refused{message("Echo", Json::array({"a", -9.223372036854776e+98, true})),
                "参数无效: 第 2 个参数应为整数"},
        Refused{message("Echo", Json::array({"a", 9223372036854775808.0, true})),
                "参数无效: 第 2 个参数应为整数"},
        Refused{R"({"method":"Echo","args":["a",9223372036854775808,true]})",
                "参数无效: 第 2 个参数应为整数"},
        Refused{R"({"method":"Echo","args":["a",18446744073709551615,true]})",
                "参数无效: 第 2 个参数应为整数"},
        Refused{message("Sum", Json::array({Json::array({1, 4294967296.0})})),
                "参数无效: 第 1 个参数的第 2 项应为整数"},
        Refused{message("Sum", Json::array({Json::object()})), "参数无效: 第 1 个参数应为列表"},
        Refused{message("Sum", Json::array({Json::array({1, "2"})})),
                "参数无效: 第 1 个参数的第 2 项应为整数"},
        Refused{message("Store", Json::array({"a.png"})), "参数无效: 第 1 个参数应为对象"},
        Refused{message("Store", Json::array({Json{{"name", "a.png"}, {"content", "@@@@"}}})),
                "参数无效: 第 1 个参数的 content 不是有效的 base64"},
        Refused{message("Store", Json::array({Json{{"name", "a.png"}, {"content", "Zm9vY"}}})),
                "参数无效: 第 1 个参数的 content 不是有效的 base64"},
        Refused{message("Store", Json::array({Json{{"content", 12}}})),
                "参数无效: 第 1 个参数的 content 应为 base64 文本"},
        Refused{message("Store", Json::array({Json{{"name", 7}, {"content", "@"}}})),
                "参数无效: 第 1 个参数的 name 应为文本"},
        Refused{"not json", "参数无效: 调用消息应为 {method, args}"},
        Refused{R"({"args":[]})", "参数无效: 调用消息应为 {method, args}"},
        Refused{R"({"method":"Echo","args":{"0":"a"}})", "参数无效: args 应为列表"}));

struct Answered {
  std::string message;
  Json reply;
};

class BridgeAnswers : public Bridge, public ::testing::WithParamInterface<Answered> {};

TEST_P(BridgeAnswers, WithTheMethodsResult) {
  EXPECT_EQ(call(GetParam().message), GetParam().reply);
  // This holds for the failing method as well, since it counts its run before it returns the
  // error.
  EXPECT_EQ(runs, 1);
}

// INT64_MAX is sent as JSON text because a double would round it up to 2^63, which is refused,
// while -2^63 is exact as a double. A null list decodes as empty, so its sum is 0.
INSTANTIATE_TEST_SUITE_P(
    Calls, BridgeAnswers,
    ::testing::Values(
        // JavaScript numbers: 3.0 is an integer.
        Answered{message("Echo", Json::array({"图片 é", 3.0, false})),
                 success(Json{{"text", "图片 é"}, {"n", 3}, {"flag", false}})},
        // The ends of int64 still decode.
        Answered{message("Echo", Json::array({"a", -9223372036854775808.0, true})),
                 success(Json{{"text", "a"}, {"n", INT64_MIN}, {"flag", true}})},
        Answered{R"({"method":"Echo","args":["a",9223372036854775807,true]})",
                 success(Json{{"text", "a"}, {"n", INT64_MAX}, {"flag", true}})},
        Answered{message("Sum", Json::array({Json::array({1, 2, 39})})), success(42)},
        Answered{message("Sum", Json::array({nullptr})), success(0)},
        Answered{message("Store", Json::array({Json{{"name", "a.png"},
                                                    {"mimeType", "image/png"},
                                                    {"content", "iVBORw0KGgo="}}})),
                 success(Json{
                     {"name", "a.png"}, {"mimeType", "image/png"}, {"content", "iVBORw0KGgo="}})},
        // Missing keys and null decode as the empty value.
        Answered{message("Store", Json::array({Json{{"name", "x.gif"}}})),
                 success(Json{{"name", "x.gif"}, {"mimeType", ""}, {"content", ""}})},
        Answered{message("Store", Json::array({nullptr})),
                 success(Json{{"name", ""}, {"mimeType", ""}, {"content", ""}})},
        Answered{message("Nothing", Json::array()), success(nullptr)},
        Answered{R"({"method":"Nothing"})", success(nullptr)},
        Answered{message("Fails", Json::array()), failure("保存文件失败 (a.png): 磁盘已满")}));

TEST(BridgeReply, IsTheJsonThePageExpects) {
  // Compared as raw text, which also fixes the key order and spacing; the other replies are
  // parsed, so the way characters are escaped does not matter.
  EXPECT_EQ(encodeReply(Json("26.09.081007")), R"({"ok":true,"result":"26.09.081007"})");
  EXPECT_EQ(Json::parse(encodeReply(fail("出错了"))), failure("出错了"));
  // Bytes that are not UTF-8 (a file name from disk) must not break the answer.
  EXPECT_EQ(Json::parse(encodeReply(Json(std::string("a\xff.png")))), success("a\xEF\xBF\xBD.png"));
}

// Two calls of one method that can only finish together: each waits until both have
// started. With serialised calls neither would finish and the guard would fail them.
TEST(BridgeThreads, EveryCallRunsOnAThreadOfItsOwn) {
  struct Meeting {
    std::mutex mutex;
    std::condition_variable cv;
    int arrived = 0;
  };
  // Shared with the method, so the mutex and the count live as long as any copy of the method
  // does.
  auto meeting = std::make_shared<Meeting>();
  testing::MainLoop loop;
  MethodTable t;
  t["Meet"] = {bindMethod([meeting, &loop](std::string id) -> Expected<std::string> {
    // Checked before waiting, so that a call on the main thread fails at once instead of blocking
    // the loop.
    if (std::this_thread::get_id() == loop.owner()) return fail("ran on the main thread");
    std::unique_lock lock(meeting->mutex);
    // The first call makes this 1 and releases the mutex while it waits; the second makes it 2 and
    // wakes the first, and its own wait ends at once because the condition already holds.
    ++meeting->arrived;
    meeting->cv.notify_all();
    // The wait's limit only guards against a hang.
    if (!meeting->cv.wait_for(lock, std::chrono::seconds(30),
                              [&] { return meeting->arrived >= 2; })) {
      return fail("the other call never ran alongside");
    }
    return id;
  })};
  auto table = std::make_shared<const MethodTable>(std::move(t));
  // Replies are matched to messages by position, so it does not matter which call finishes first.
  auto replies = loop.callAll(
      table, {message("Meet", Json::array({"first"})), message("Meet", Json::array({"second"}))});
  ASSERT_TRUE(replies[0] && replies[1]);
  EXPECT_EQ(Json::parse(*replies[0]), success("first"));
  EXPECT_EQ(Json::parse(*replies[1]), success("second"));
}

TEST(BridgeThreads, WindowMethodsRunOnTheMainThread) {
  testing::MainLoop loop;
  MethodTable t;
  auto onMain = [&loop] { return std::this_thread::get_id() == loop.owner(); };
  t["Window"] = {bindMethod(onMain), RunOn::mainThread};
  // An entry without a RunOn value must leave the main thread, so the same check answers false
  // here.
  t["Work"] = {bindMethod(onMain)};
  auto table = std::make_shared<const MethodTable>(std::move(t));
  EXPECT_EQ(loop.call(table, message("Window", Json::array())), R"({"ok":true,"result":true})");
  EXPECT_EQ(loop.call(table, message("Work", Json::array())), R"({"ok":true,"result":false})");
}

TEST(BridgeThreads, AnExceptionInAMethodBecomesItsFailure) {
  testing::MainLoop loop;
  MethodTable t;
  // Set as a raw handler without bindMethod, so no argument count is checked and at(5) throws on
  // the empty list.
  t["Throws"] = {[](const Json& args) -> Expected<Json> { return args.at(5); }};
  auto table = std::make_shared<const MethodTable>(std::move(t));
  auto reply = loop.call(table, message("Throws", Json::array()));
  ASSERT_TRUE(reply);
  Json parsed = Json::parse(*reply);
  EXPECT_EQ(parsed["ok"], false);
  // Finding the prefix at position 0 means the text starts with it; what follows is the
  // exception's own wording and is left open.
  EXPECT_EQ(parsed["error"].get<std::string>().rfind("内部错误: ", 0), 0u) << *reply;
}

}  // namespace
}  // namespace mqdz
