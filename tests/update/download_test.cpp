/*
 * Runs downloadUpdateFile against an HTTP server started inside each test and checks the returned
 * path or error text, the bytes on disk and the progress calls. The naming rule and the redirect
 * rule are also tested alone, through packageFileName and checkRedirect, with no network. Error
 * messages are compared in full, so rewording one in the downloader breaks these tests. After most
 * refused downloads the folder must be empty, since a leftover file could be taken for a package.
 */
#include "update/download.h"

#include <gtest/gtest.h>

#include "support/file_helpers.h"
#include "support/local_server.h"

namespace mqdz::update {
namespace {

using test::LocalServer;
using test::TempDir;

// Trailing slashes are dropped before the last element is taken, so /a/b/ gives b. When nothing is
// left, or the element is . or .., which would name a folder and not a file, the name falls back
// to update. A blank is kept as it is: the function works on a path that is already decoded.
TEST(PackageFileName, IsTheLastPathElementOrUpdate) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"/pkg.zip", "pkg.zip"},
      {"/a/b/pkg.zip", "pkg.zip"},
      {"/a/b/", "b"},
      {"", "update"},
      {"/", "update"},
      {"///", "update"},
      {"/..", "update"},
      {"/a/.", "update"},
      {"/a b.AppImage", "a b.AppImage"},
  };
  for (const auto& c : cases) EXPECT_EQ(packageFileName(c.path), c.expected) << c.path;
}

TEST(DownloadUpdateFile, SavesUnderTheDecodedNameWithoutQuery) {
  LocalServer server([](httplib::Server& s) {
    // The route is written with a real blank because the server decodes the request path before
    // matching, so a request for a%20b reaches it.
    s.Get("/dl/a b.AppImage", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("package bytes", "application/octet-stream");
    });
    s.Get("/empty.zip", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("", "application/zip");
    });
  });
  TempDir folder;
  // Holds each progress call as bytes written and total, in the order received.
  std::vector<std::pair<std::int64_t, std::int64_t>> calls;
  auto record = [&](std::int64_t written, std::int64_t total) {
    calls.emplace_back(written, total);
  };

  auto named =
      downloadUpdateFile(server.url() + "/dl/a%20b.AppImage?token=abc#part", folder.path(), record);
  ASSERT_TRUE(named.ok()) << named.error();
  EXPECT_EQ(*named, folder.file("a b.AppImage"));
  EXPECT_EQ(test::readFile(*named), "package bytes");
  // Must stop the test here when there were no calls, because back() on an empty vector is
  // undefined.
  ASSERT_FALSE(calls.empty());
  // "package bytes" is 13 bytes long, so the last call reports 13 of 13. How many calls came
  // before is left open, since it depends on how the body arrives in pieces.
  EXPECT_EQ(calls.back(), std::make_pair(std::int64_t{13}, std::int64_t{13}));

  // The calls of the first download must go, or the check for no calls below would fail.
  calls.clear();
  auto empty = downloadUpdateFile(server.url() + "/empty.zip", folder.path(), record);
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(test::readFile(*empty), "");
  // An empty body is a success that makes no progress call, so a caller has to learn of the end
  // from the return value and not from progress.
  EXPECT_TRUE(calls.empty());
}

// 206 lies in the success range but announces only part of the content, so it is refused just as
// 404 is. The 404 body shows that an error page is not saved as a package.
TEST(DownloadUpdateFile, OnlyStatus200WritesAFile) {
  LocalServer server([](httplib::Server& s) {
    s.Get("/gone.zip", [](const httplib::Request&, httplib::Response& r) {
      r.status = 404;
      r.set_content("<html>not here</html>", "text/html");
    });
    s.Get("/partial.zip", [](const httplib::Request&, httplib::Response& r) {
      r.status = 206;
      r.set_content("part", "application/zip");
    });
  });
  TempDir folder;
  for (auto [path, error] : {std::pair{"/gone.zip", "服务返回状态码 404"},
                             std::pair{"/partial.zip", "服务返回状态码 206"}}) {
    // The empty braces pass no progress callback, which the downloader has to accept.
    auto result = downloadUpdateFile(server.url() + path, folder.path(), {});
    ASSERT_FALSE(result.ok()) << path;
    EXPECT_EQ(result.error(), error);
    EXPECT_TRUE(test::listFolder(folder.path()).empty()) << path;
  }
}

TEST(DownloadUpdateFile, ATargetThatCannotBeCreatedIsReported) {
  LocalServer server([](httplib::Server& s) {
    s.Get("/pkg.zip", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("bytes", "application/zip");
    });
  });
  TempDir folder;
  // The folder named missing is never created, so this also fixes that the downloader does not
  // create its target folder. The message must carry the call, the full path and the system's
  // reason.
  auto result = downloadUpdateFile(server.url() + "/pkg.zip", folder.file("missing"), {});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "创建临时文件失败: open " + folder.file("missing/pkg.zip") +
                                ": No such file or directory");
}

// A chain of redirects on one loopback server: /hop/N redirects to /hop/N-1, /hop/0 to the
// package; the name comes from the address that was asked for.
TEST(DownloadUpdateFile, FollowsUpToFiveRedirectsEachUnderTheSameRule) {
  LocalServer server([](httplib::Server& s) {
    s.Get(R"(/hop/(\d+)/pkg.zip)", [](const httplib::Request& q, httplib::Response& r) {
      const int n = std::stoi(q.matches[1]);
      // /hop/4 takes five redirects: to 3, 2, 1, 0 and then the file. /hop/5 takes six and fails.
      // Even hops answer 302 and odd ones 307, so a chain mixes both codes.
      r.set_redirect(n == 0 ? "/files/pkg.zip" : "/hop/" + std::to_string(n - 1) + "/pkg.zip",
                     n % 2 == 0 ? 302 : 307);
    });
    s.Get("/files/pkg.zip", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("package bytes", "application/zip");
    });
    s.Get("/away.zip", [](const httplib::Request&, httplib::Response& r) {
      // The target is plain HTTP on an address that is not the local machine, so the expected
      // error comes from the address rule and not from a failed connection.
      r.set_redirect("http://192.0.2.1/pkg.zip", 301);
    });
  });
  struct Case {
    std::string path;
    std::string failure;  // "" for a download
  };
  const Case cases[] = {
      {"/hop/0/pkg.zip", ""},
      {"/hop/4/pkg.zip", ""},
      {"/hop/5/pkg.zip", "重定向次数过多"},
      {"/away.zip", "重定向下载地址不合法: 仅本机地址可使用 HTTP，其他地址必须使用 HTTPS"},
  };
  for (const auto& c : cases) {
    // Each case gets its own folder. In a shared one, pkg.zip from an earlier success would break
    // the check for an empty folder.
    TempDir folder;
    auto result = downloadUpdateFile(server.url() + c.path, folder.path(), {});
    if (c.failure.empty()) {
      ASSERT_TRUE(result.ok()) << c.path << ": " << result.error();
      EXPECT_EQ(*result, folder.file("pkg.zip"));
      EXPECT_EQ(test::readFile(*result), "package bytes");
    } else {
      ASSERT_FALSE(result.ok()) << c.path;
      EXPECT_EQ(result.error(), c.failure) << c.path;
      EXPECT_TRUE(test::listFolder(folder.path()).empty()) << c.path;
    }
  }
}

// Starting from HTTPS, a hop must stay on HTTPS, and even plain HTTP to the local machine is
// refused. Starting from plain local HTTP, a hop may go to HTTPS anywhere or to another local
// port.
TEST(CheckRedirect, KeepsEveryHopEncryptedOnceItWas) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  };
  const Case cases[] = {
      {"https://vendor.example/pkg.zip", "https://cdn.example/pkg.zip", true},
      {"http://127.0.0.1:8080/pkg.zip", "https://cdn.example/pkg.zip", true},
      {"http://127.0.0.1:8080/pkg.zip", "http://localhost:9000/pkg.zip", true},
      {"https://vendor.example/pkg.zip", "http://cdn.example/pkg.zip", false},
      {"https://vendor.example/pkg.zip", "http://127.0.0.1/pkg.zip", false},
      {"https://vendor.example/pkg.zip", "ftp://cdn.example/pkg.zip", false},
      {"http://127.0.0.1:8080/pkg.zip", "http://cdn.example/pkg.zip", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checkRedirect(c.from, c.to).ok(), c.allowed) << c.from << " -> " << c.to;
  }
}

// A body is cut off at the limit, whether it declared its length or not.
TEST(DownloadUpdateFile, StopsABodyThatGrowsPastItsLimit) {
  // The handlers capture this by reference and run while the server lives, so it must be declared
  // before the server and thus destroyed after it.
  const std::string piece(4096, 'x');
  LocalServer server([&](httplib::Server& s) {
    s.Get("/endless.zip", [&](const httplib::Request&, httplib::Response& r) {
      // The provider never marks the body as done, so it keeps sending until a write fails. A
      // chunked body declares no length, so the limit can only be kept by counting bytes as they
      // come: 24 pieces make 98304, and the 25th passes 100000.
      r.set_chunked_content_provider("application/zip", [&](std::size_t, httplib::DataSink& sink) {
        return sink.write(piece.data(), piece.size());
      });
    });
    s.Get("/declared.zip", [&](const httplib::Request&, httplib::Response& r) {
      r.set_content(piece, "application/zip");
    });
  });
  TempDir folder;
  auto endless = downloadUpdateFile(server.url() + "/endless.zip", folder.path(), {}, 100000);
  ASSERT_FALSE(endless.ok());
  EXPECT_EQ(endless.error(), "下载内容超过 100000 字节的上限");
  // Whatever is on disk may not exceed the limit, so bytes have to be counted before they are
  // written. Writing first could leave 102400.
  EXPECT_LE(test::readFile(folder.file("endless.zip")).size(), 100000u);

  // Here the length of 4096 is declared up front and is over 4000. The message is the same as for
  // the counted case, so callers need not tell the two apart.
  auto declared = downloadUpdateFile(server.url() + "/declared.zip", folder.path(), {}, 4000);
  ASSERT_FALSE(declared.ok());
  EXPECT_EQ(declared.error(), "下载内容超过 4000 字节的上限");
}

}  // namespace
}  // namespace mqdz::update
