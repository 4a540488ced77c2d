#include "clientlib/api_client.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "support/local_server.h"

namespace mqdz::client {
namespace {

using test::LocalServer;

APIClient clientFor(const std::string& serverURL) {
  return APIClient{ClientConfig{"mqdz", serverURL, "mqdz", "26.09.081007"}};
}

struct Reply {
  bool hasUpdate = false;
  std::string latestVersion;
  RecordRef record() { return {{"hasUpdate", &hasUpdate}, {"latestVersion", &latestVersion}}; }
};

struct ServedCase {
  const char* label;
  int status;
  std::string body;
  const char* error;  // nullptr: success
  bool hasUpdate;
  const char* latestVersion;
};

// Each case is served under its own path, so one server answers them all.
TEST(RequestJSON, FollowsTheStatusAndErrorRule) {
  const std::string html = "<html><head><title>502</title></head><body>Bad Gateway</body></html>";
  const std::vector<ServedCase> cases = {
      {"204 with empty body", 204, "", nullptr, false, ""},
      {"200 with blank body", 200, " \n\t ", nullptr, false, ""},
      {"200 with null", 200, "null", nullptr, false, ""},
      {"200 with a record", 200, R"({"HasUpdate":true,"latestVersion":"2.0","x":1})", nullptr, true,
       "2.0"},
      {"200 not JSON", 200, "oops", "解析响应失败: ", false, ""},
      {"200 wrong type", 200, R"({"hasUpdate":"yes"})",
       "解析响应失败: 键 \"hasUpdate\" 的值不是布尔值", false, ""},
      {"400 blank msg, error set", 400, R"({"msg":"   ","error":"设备已停用"})", "设备已停用",
       false, ""},
      {"500 empty", 500, "", "服务返回状态码 500", false, ""},
      {"502 HTML page", 502, "\n  " + html + "\n", html.c_str(), false, ""},
      {"403 all keys empty", 403, R"(  {"msg":"","error":"","message":""}  )",
       R"({"msg":"","error":"","message":""})", false, ""},
      {"400 number in msg", 400, R"({"msg":42,"message":"不会用到"})",
       R"({"msg":42,"message":"不会用到"})", false, ""},
      {"404 message only, trimmed", 404, R"({"message":"  未找到  "})", "未找到", false, ""},
      {"422 msg in capitals", 422, R"({"MSG":"大写的键"})", "大写的键", false, ""},
      {"409 msg wins over error", 409, R"({"error":"第二","msg":"第一"})", "第一", false, ""},
      {"401 null body", 401, "null", "null", false, ""},
      {"301 is not followed", 301, "", "服务返回状态码 301", false, ""},
  };
  LocalServer server([&](httplib::Server& s) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      s.Post("/case/" + std::to_string(i), [&, i](const httplib::Request&, httplib::Response& r) {
        r.status = cases[i].status;
        if (cases[i].status == 301) r.set_header("Location", "/elsewhere");
        r.body = cases[i].body;
      });
    }
  });
  APIClient client = clientFor(server.url());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    Reply reply;
    auto result = requestJSON(client, "POST", "/case/" + std::to_string(i),
                              nlohmann::ordered_json{{"a", 1}}, reply.record());
    if (c.error == nullptr) {
      ASSERT_TRUE(result.ok()) << c.label << ": " << result.error();
      EXPECT_EQ(reply.hasUpdate, c.hasUpdate) << c.label;
      EXPECT_EQ(reply.latestVersion, c.latestVersion) << c.label;
    } else if (std::string(c.error).ends_with(": ")) {
      ASSERT_FALSE(result.ok()) << c.label;
      EXPECT_TRUE(result.error().starts_with(c.error)) << c.label << ": " << result.error();
    } else {
      ASSERT_FALSE(result.ok()) << c.label;
      EXPECT_EQ(result.error(), c.error) << c.label;
    }
  }
}

TEST(RequestJSON, WithoutReplyRecordAny2xxBodyIsSuccess) {
  LocalServer server([](httplib::Server& s) {
    s.Post("/x", [](const httplib::Request&, httplib::Response& r) { r.body = "not json at all"; });
  });
  auto result = requestJSON(clientFor(server.url()), "POST", "/x", std::nullopt, std::nullopt);
  EXPECT_TRUE(result.ok()) << result.error();
}

struct Seen {
  std::string method;
  std::string path;
  std::string body;
  std::size_t contentTypes = 0;
  std::string contentType;
};

TEST(RequestJSON, SendsCompactJsonInDeclaredOrderToTheBaseWithoutTrailingSlashes) {
  Seen seen;
  LocalServer server([&](httplib::Server& s) {
    auto record = [&](const httplib::Request& q, httplib::Response& r) {
      seen = Seen{q.method, q.path, q.body, q.get_header_value_count("Content-Type"),
                  q.get_header_value("Content-Type")};
      r.status = 204;
    };
    s.Post("/api/v1/echo", record);
    s.Get("/api/v1/echo", record);
  });
  APIClient client = clientFor(server.url() + "///");

  nlohmann::ordered_json body;
  body["zeta"] = "中文";
  body["alpha"] = 1;
  body["mid"] = nlohmann::ordered_json::object({{"b", true}, {"a", nullptr}});
  ASSERT_TRUE(requestJSON(client, "POST", "/api/v1/echo", body, std::nullopt).ok());
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.path, "/api/v1/echo");
  EXPECT_EQ(seen.body, R"({"zeta":"中文","alpha":1,"mid":{"b":true,"a":null}})");
  EXPECT_EQ(seen.contentTypes, 1u);
  EXPECT_EQ(seen.contentType, "application/json");

  ASSERT_TRUE(requestJSON(client, "GET", "/api/v1/echo", std::nullopt, std::nullopt).ok());
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.body, "");
  EXPECT_EQ(seen.contentTypes, 0u);
}

TEST(RequestJSON, ReadsAtMostTwoMebibytes) {
  const std::size_t limit = 2 * 1024 * 1024;
  const std::string oversized(limit + 4096, 'x');
  LocalServer server([&](httplib::Server& s) {
    s.Post("/big-json", [&](const httplib::Request&, httplib::Response& r) {
      r.body = R"({"latestVersion":")" + oversized + R"("})";
    });
    s.Post("/big-error", [&](const httplib::Request&, httplib::Response& r) {
      r.status = 400;
      r.body = oversized;
    });
  });
  APIClient client = clientFor(server.url());

  Reply reply;
  auto cut = requestJSON(client, "POST", "/big-json", std::nullopt, reply.record());
  ASSERT_FALSE(cut.ok());
  EXPECT_TRUE(cut.error().starts_with("解析响应失败: ")) << cut.error().substr(0, 200);

  auto error = requestJSON(client, "POST", "/big-error", std::nullopt, std::nullopt);
  ASSERT_FALSE(error.ok());
  EXPECT_EQ(error.error().size(), limit);
  EXPECT_EQ(error.error().find_first_not_of('x'), std::string::npos)
      << error.error().substr(0, 100);
}

TEST(RequestJSON, RequestsThatCannotBeBuiltOrSent) {
  struct Case {
    const char* label;
    std::string serverURL;
    const char* method;
    std::optional<nlohmann::ordered_json> body;
    const char* error;  // exact, or a prefix when it ends in ": "
  };
  // A port that was just free: nothing listens there any more.
  int closedPort = 0;
  {
    LocalServer gone([](httplib::Server&) {});
    closedPort = gone.port();
  }
  const Case cases[] = {
      {"plain HTTP to another host", "http://192.0.2.1", "POST", std::nullopt,
       "创建请求失败: 仅本机地址可使用 HTTP，其他地址必须使用 HTTPS"},
      {"unknown scheme", "ftp://127.0.0.1", "POST", std::nullopt,
       "创建请求失败: 不支持的协议: ftp"},
      {"no address", "not an address", "POST", std::nullopt, "创建请求失败: "},
      {"bad method", "http://127.0.0.1:1", "GET X", std::nullopt,
       "创建请求失败: 无效的请求方法 GET X"},
      {"body that is no UTF-8", "http://127.0.0.1:1", "POST", nlohmann::ordered_json{{"a", "\xff"}},
       "序列化请求失败: "},
      {"nothing listens", "http://127.0.0.1:" + std::to_string(closedPort), "POST", std::nullopt,
       "网络请求失败: "},
  };
  for (const auto& c : cases) {
    auto result = requestJSON(clientFor(c.serverURL), c.method, "/x", c.body, std::nullopt);
    ASSERT_FALSE(result.ok()) << c.label;
    if (std::string(c.error).ends_with(": ")) {
      EXPECT_TRUE(result.error().starts_with(c.error)) << c.label << ": " << result.error();
      EXPECT_GT(result.error().size(), std::string(c.error).size()) << c.label;
    } else {
      EXPECT_EQ(result.error(), c.error) << c.label;
    }
  }
}

TEST(RequestJSON, RefusesACertificateThatIsNotTrusted) {
  auto server = LocalServer::withSelfSignedTls([](httplib::Server& s) {
    s.Post("/x", [](const httplib::Request&, httplib::Response& r) { r.status = 204; });
  });
  auto result = requestJSON(clientFor(server->url()), "POST", "/x", std::nullopt, std::nullopt);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("网络请求失败: ")) << result.error();
  EXPECT_NE(result.error().find("certificate"), std::string::npos) << result.error();
}

// Takes the client's whole time limit: the server answers only when the test lets it.
TEST(RequestJSON, GivesUpOnAServerSlowerThanTheTimeLimit) {
  std::mutex mutex;
  std::condition_variable released;
  bool done = false;
  LocalServer server([&](httplib::Server& s) {
    s.Post("/slow", [&](const httplib::Request&, httplib::Response& r) {
      std::unique_lock lock(mutex);
      released.wait_for(lock, std::chrono::seconds(30), [&] { return done; });
      r.body = R"({"hasUpdate":true})";
    });
  });
  Reply reply;
  auto result = requestJSON(clientFor(server.url()), "POST", "/slow", std::nullopt, reply.record());
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  released.notify_all();
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("网络请求失败: ")) << result.error();
  EXPECT_FALSE(reply.hasUpdate);
}

TEST(ServiceErrorText, FallsBackToTheStatusOnlyWhenNothingElseIsLeft) {
  EXPECT_EQ(serviceErrorText(503, " \n "), "服务返回状态码 503");
  EXPECT_EQ(serviceErrorText(418, R"({"msg":" ","message":" 茶壶 "})"), "茶壶");
  EXPECT_EQ(serviceErrorText(400, "[1,2]"), "[1,2]");
}

}  // namespace
}  // namespace mqdz::client
