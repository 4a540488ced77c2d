#include "update/download.h"

#include <gtest/gtest.h>

#include "support/file_helpers.h"
#include "support/local_server.h"

namespace mqdz::update {
namespace {

using test::LocalServer;
using test::TempDir;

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
    s.Get("/dl/a b.AppImage", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("package bytes", "application/octet-stream");
    });
    s.Get("/empty.zip", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("", "application/zip");
    });
  });
  TempDir folder;
  std::vector<std::pair<std::int64_t, std::int64_t>> calls;
  auto record = [&](std::int64_t written, std::int64_t total) {
    calls.emplace_back(written, total);
  };

  auto named =
      downloadUpdateFile(server.url() + "/dl/a%20b.AppImage?token=abc#part", folder.path(), record);
  ASSERT_TRUE(named.ok()) << named.error();
  EXPECT_EQ(*named, folder.file("a b.AppImage"));
  EXPECT_EQ(test::readFile(*named), "package bytes");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), std::make_pair(std::int64_t{13}, std::int64_t{13}));

  calls.clear();
  auto empty = downloadUpdateFile(server.url() + "/empty.zip", folder.path(), record);
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(test::readFile(*empty), "");
  EXPECT_TRUE(calls.empty());
}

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
  auto result = downloadUpdateFile(server.url() + "/pkg.zip", folder.file("missing"), {});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "创建临时文件失败: open " + folder.file("missing/pkg.zip") +
                                ": No such file or directory");
}

}  // namespace
}  // namespace mqdz::update
