#include "update/update_task.h"

#include <gtest/gtest.h>

#include <future>
#include <sstream>
#include <thread>

#include "clientlib/api_client.h"
#include "support/event_log.h"
#include "support/local_server.h"
#include "support/log_capture.h"
#include "support/program_fixture.h"
#include "support/service_process.h"
#include "support/signing.h"
#include "support/zip_builder.h"
#include "update/progress_text.h"
#include "update/sha256_file.h"
#include "update/update_check.h"

namespace mqdz::update {
namespace {

using test::EventLog;
using test::failed;
using test::LocalServer;
using test::LogCapture;
using test::markerProgram;
using test::ProgramFixture;
using test::progress;
using test::ScopedEnv;
using test::TempDir;

// Goes through a file because the hash function under test reads files; the hashes offered in the
// cases are thus made the same way as the ones they are compared with.
std::string sha256Of(const std::string& bytes) {
  TempDir dir;
  test::writeFile(dir.file("bytes"), bytes);
  return sha256FileHex(dir.file("bytes")).value();
}

bool isDownloadProgress(const test::Event& event) {
  // The blank at the end of the prefix matters: it leaves out the opening event "正在下载更新包", which
  // belongs to the stages.
  return event.name == "app:update:progress" && event.message.starts_with("正在下载 ");
}

// How many chunks a download arrives in depends on the network, so tests that do not control the
// chunks compare only the remaining events, in their order.
std::vector<test::Event> stageEvents(const std::vector<test::Event>& events) {
  std::vector<test::Event> stages;
  for (const auto& event : events) {
    if (!isDownloadProgress(event)) stages.push_back(event);
  }
  return stages;
}

// An installed program, a temporary folder of its own for the runs, and the hooks of a host
// whose process must not really end.
class UpdateRunTest : public ::testing::Test {
 protected:
  // runs_ is declared before tmp_, so its path is ready here. Sending TMPDIR there keeps the
  // folders of a run apart from those of other processes.
  UpdateRunTest() : tmp_("TMPDIR", runs_.path().c_str()) {}

  UpdateHooks hooks() {
    // The exit hook only notes the status and returns, so the test goes on where a real host would
    // have ended. Both hooks point into this fixture and must not be used after it is gone.
    return UpdateHooks{log_.sink(), [this](int status) { exits_.push_back(status); },
                       test::testPublicKey(), test::testRunningProgram()};
  }
  // The runs' temporary folders; other test folders may sit beside them.
  std::vector<std::string> updateFolders() const {
    std::vector<std::string> found;
    for (const auto& name : test::listFolder(runs_.path())) {
      if (name.starts_with("mqdz_update_")) found.push_back(name);
    }
    return found;
  }
  // Covers all traces an update could leave: a changed program, a backup beside it, a requested
  // exit and a temporary folder. exits_ is never cleared, so in a loop over cases an exit in an
  // earlier one would show as well.
  void expectNothingChanged(const std::string& label) {
    EXPECT_EQ(test::readFile(program_.program()), markerProgram("old")) << label;
    EXPECT_FALSE(test::exists(program_.backup())) << label;
    EXPECT_TRUE(exits_.empty()) << label;
    EXPECT_TRUE(updateFolders().empty()) << label << ": temporary folder left";
  }

  ProgramFixture program_;
  TempDir runs_;
  ScopedEnv tmp_;
  EventLog log_;
  std::vector<int> exits_;
};

TEST_F(UpdateRunTest, DeclaredLengthOf1000ReportsFiveFortySevenNinety) {
  const std::string package(1000, 'p');
  // Each piece is sent only after the client has reported the one before, so that every
  // piece arrives as one chunk.
  auto waitForEvents = [&](std::size_t count) {
    // Gives up after about a minute of 1 ms steps, so a client that reports nothing makes the test
    // fail instead of hanging the server.
    for (int i = 0; i < 60000 && log_.events().size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  LocalServer server([&](httplib::Server& s) {
    s.Get("/pkg.bin", [&](const httplib::Request&, httplib::Response& r) {
      // The server calls this again with the number of bytes sent so far, so offsets 0, 1 and 500
      // pick the pieces of 1, 499 and 500 bytes.
      r.set_content_provider(package.size(), "application/octet-stream",
                             [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset == 0) return sink.write(package.data(), 1);
                               if (offset == 1) {
                                 // Two events are the opening one and the report for the first
                                 // byte; waiting for three below adds the report for 500 bytes.
                                 waitForEvents(2);
                                 return sink.write(package.data() + 1, 499);
                               }
                               waitForEvents(3);
                               return sink.write(package.data() + 500, 500);
                             });
    });
  });
  performAppUpdate(hooks(), server.url() + "/pkg.bin", sha256Of(package),
                   test::signManifest(test::manifestFor(sha256Of(package))));
  // One byte of 1000 gives 5.085 and so repeats the 5 of the opening event. Hash and manifest both
  // fit, so the run reaches the install step and fails only because the file is neither a program
  // nor an archive.
  EXPECT_EQ(log_.events(),
            (std::vector<test::Event>{
                progress(5, "正在下载更新包"),
                progress(5, "正在下载 1 B / 1000 B"),
                progress(47, "正在下载 500 B / 1000 B"),
                progress(90, "正在下载 1000 B / 1000 B"),
                progress(92, "正在校验文件完整性"),
                progress(95, "正在安装更新"),
                failed("安装失败: 更新包格式不正确，预期 mqdz 程序文件或 .AppImage 文件"),
            }));
  expectNothingChanged("declared length");
}

TEST_F(UpdateRunTest, WithoutDeclaredLengthNoDownloadProgressIsShown) {
  const std::string piece(100000, 'c');
  LocalServer server([&](httplib::Server& s) {
    s.Get("/pkg.zip", [&](const httplib::Request&, httplib::Response& r) {
      // Chunked transfer sends no Content-Length, so there is no total to work out a percentage
      // from.
      r.set_chunked_content_provider("application/zip",
                                     [&](std::size_t offset, httplib::DataSink& sink) {
                                       // The offset counts the bytes already sent, so the piece
                                       // goes out three times, 300000 bytes in all, before done()
                                       // ends the body.
                                       if (offset < 3 * piece.size()) {
                                         sink.write(piece.data(), piece.size());
                                       } else {
                                         sink.done();
                                       }
                                       return true;
                                     });
    });
  });
  // Manifest and offer name the same hash, so the mismatch reported is with the downloaded bytes.
  performAppUpdate(hooks(), server.url() + "/pkg.zip", std::string(64, '0'),
                   test::signManifest(test::manifestFor(std::string(64, '0'))));
  EXPECT_EQ(log_.events(), (std::vector<test::Event>{
                               progress(5, "正在下载更新包"),
                               progress(92, "正在校验文件完整性"),
                               failed("文件校验失败: SHA256 不匹配"),
                           }));
  expectNothingChanged("chunked");
}

TEST_F(UpdateRunTest, FailedRunsReportOnceAndChangeNothing) {
  const std::string bytes = "a package that is not what its name says";
  const std::string hash = sha256Of(bytes);
  std::string upper = hash;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A server is opened and closed again just to learn a port on which nothing listens any more.
  int closedPort = 0;
  {
    LocalServer gone([](httplib::Server&) {});
    closedPort = gone.port();
  }
  LocalServer server([&](httplib::Server& s) {
    auto serve = [&](const httplib::Request&, httplib::Response& r) {
      r.set_content(bytes, "application/octet-stream");
    };
    s.Get("/", serve);
    s.Get("/pkg.txt", serve);
    s.Get("/files/pkg.zip", serve);
    s.Get("/error.zip", [](const httplib::Request&, httplib::Response& r) {
      r.status = 500;
      r.set_content("{\"msg\":\"broken\"}", "application/json");
    });
    s.Get("/cut.zip", [](const httplib::Request&, httplib::Response& r) {
      // Declares 1000 bytes but sends 10, so the client can tell that the body was cut short.
      r.set_content_provider(1000, "application/zip",
                             [](std::size_t, std::size_t, httplib::DataSink& sink) {
                               sink.write("0123456789", 10);
                               return false;  // drops the connection
                             });
    });
  });
  const std::string base = server.url();
  const test::Event start = progress(5, "正在下载更新包");
  const test::Event verify = progress(92, "正在校验文件完整性");
  const test::Event install = progress(95, "正在安装更新");
  struct Case {
    const char* label;
    std::string url;
    std::string sha256;
    std::vector<test::Event> stages;  // without download progress; a failure text ending in
                                      // ": " is a prefix
  };
  // The rows follow the order of the steps, which shows in how far the stages get: a bad address
  // or a failed transfer ends after the start, a wrong hash after verification, an unusable file
  // at install. The address with a query still fails as a broken ZIP, so the file type comes from
  // the path alone. Capitals and blanks in the offered hash do no harm.
  const std::vector<Case> cases = {
      {"missing package",
       base + "/missing.zip",
       hash,
       {start, failed("下载失败: 服务返回状态码 404")}},
      {"service error", base + "/error.zip", hash, {start, failed("下载失败: 服务返回状态码 500")}},
      {"wrong hash",
       base + "/pkg.txt",
       sha256Of("something else"),
       {start, verify, failed("文件校验失败: SHA256 不匹配")}},
      {"empty hash", base + "/pkg.txt", "", {start, verify, failed("文件校验失败: SHA256 不匹配")}},
      {"hash in capitals with blanks",
       base + "/pkg.txt",
       " " + upper + "\n",
       {start, verify, install,
        failed("安装失败: 更新包格式不正确，预期 mqdz 程序文件或 .AppImage 文件")}},
      {"query and fragment",
       base + "/files/pkg.zip?token=1#x",
       hash,
       {start, verify, install, failed("安装失败: 解压失败: Not a zip archive")}},
      {"address without path",
       base,
       hash,
       {start, verify, install,
        failed("安装失败: 更新包格式不正确，预期 mqdz 程序文件或 .AppImage 文件")}},
      {"plain HTTP to another host",
       "http://192.0.2.1/pkg.zip",
       hash,
       {start, failed("下载失败: 下载地址不合法: 仅本机地址可使用 HTTP，其他地址必须使用 HTTPS")}},
      {"not an address", "pkg.zip", hash, {start, failed("下载失败: 下载地址不合法: ")}},
      {"nothing listens",
       "http://127.0.0.1:" + std::to_string(closedPort) + "/pkg.zip",
       hash,
       {start, failed("下载失败: 网络请求失败: ")}},
      {"connection dropped", base + "/cut.zip", hash, {start, failed("下载失败: 下载中断: ")}},
  };
  for (const auto& c : cases) {
    // A new log for each case, while the program and the exit list are shared by all of them.
    EventLog log;
    UpdateHooks run = hooks();
    run.emit = log.sink();
    // Signed for the bytes served, whatever hash the case offers.
    performAppUpdate(run, c.url, c.sha256, test::signManifest(test::manifestFor(hash)));
    auto stages = stageEvents(log.events());
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(stages.size(), c.stages.size()) << c.label;
    for (std::size_t i = 0; i < stages.size(); ++i) {
      const auto& want = c.stages[i];
      // These texts go on with details from the system or a library; the size check demands that
      // some detail really follows.
      if (want.message.ends_with(": ")) {
        EXPECT_EQ(stages[i].name, want.name) << c.label;
        EXPECT_TRUE(stages[i].message.starts_with(want.message)) << c.label << ": " << stages[i];
        EXPECT_GT(stages[i].message.size(), want.message.size()) << c.label;
      } else {
        EXPECT_EQ(stages[i], want) << c.label;
      }
    }
    // Download reports may repeat a value but never fall, and they stay between the opening 5 and
    // 90, below the 92 of the verify stage.
    int lastPercentage = 5;
    for (const auto& event : log.events()) {
      if (!isDownloadProgress(event)) continue;
      EXPECT_GE(event.percentage, lastPercentage) << c.label;
      EXPECT_LE(event.percentage, 90) << c.label;
      lastPercentage = event.percentage;
    }
    expectNothingChanged(c.label);
  }
}

// A package installs only with a manifest signed by the built-in key that names its hash, this
// product, platform and architecture, and a newer version: checked after the hash and before
// anything is unpacked or replaced.
TEST_F(UpdateRunTest, OnlyASignedManifestThatFitsTheProgramInstalls) {
  const std::string good = markerProgram("v2");
  LocalServer server([&](httplib::Server& s) {
    s.Get("/mqdz.AppImage", [&](const httplib::Request&, httplib::Response& r) {
      r.set_content(good, "application/octet-stream");
    });
  });
  const std::string hash = sha256Of(good);
  // Changes the manifest before signing it, so the signature is valid and only the changed field
  // can cause the refusal.
  auto with = [&](auto change) {
    PackageManifest manifest = test::manifestFor(hash);
    change(manifest);
    return test::signManifest(manifest);
  };
  SignedManifest tampered = test::signManifest(test::manifestFor(hash));
  // Turns 26.10.010900 into 27.10.010900 after signing, a version that would pass as newer if the
  // signature were not checked. If the text did not contain the version, replace would throw.
  tampered.manifest.replace(tampered.manifest.find(test::kNewerVersion), 2, "27");
  const test::Event start = progress(5, "正在下载更新包");
  const test::Event verify = progress(92, "正在校验文件完整性");
  const test::Event install = progress(95, "正在安装更新");
  const std::string platform = runningPlatform() + "/" + runningArch();
  struct Case {
    const char* label;
    SignedManifest manifest;
    std::string publicKey;
    std::vector<test::Event> stages;
  };
  // The stages separate two kinds of refusal. A missing or wrong signature, a missing key or a
  // manifest for another package ends the run at verification; a properly signed manifest with the
  // wrong version, platform, architecture or product is turned down at install. An equal version
  // is refused like an older one.
  const std::vector<Case> cases = {
      {"no manifest", {}, test::testPublicKey(), {start, verify, failed("签名校验失败: 缺少签名")}},
      {"no signature",
       {test::signManifest(test::manifestFor(hash)).manifest, ""},
       test::testPublicKey(),
       {start, verify, failed("签名校验失败: 缺少签名")}},
      {"signed by another key",
       test::signManifest(test::manifestFor(hash), "other_signing_key.pem"),
       test::testPublicKey(),
       {start, verify, failed("签名校验失败: 签名不正确")}},
      {"changed after signing",
       tampered,
       test::testPublicKey(),
       {start, verify, failed("签名校验失败: 签名不正确")}},
      {"signature not base64",
       {test::signManifest(test::manifestFor(hash)).manifest, "not a signature"},
       test::testPublicKey(),
       {start, verify, failed("签名校验失败: 签名不正确")}},
      {"another package's manifest",
       test::signManifest(test::manifestFor(sha256Of("evil"))),
       test::testPublicKey(),
       {start, verify, failed("签名校验失败: 签名清单与更新包不符")}},
      {"a build without a key",
       test::signManifest(test::manifestFor(hash)),
       "",
       {start, verify, failed("签名校验失败: 本程序未内置更新公钥")}},
      {"older version",
       with([](PackageManifest& m) { m.version = "26.01.010000"; }),
       test::testPublicKey(),
       {start, verify, install,
        failed("安装失败: 更新包版本 26.01.010000 不高于当前版本 26.09.081007")}},
      {"the running version again",
       with([](PackageManifest& m) { m.version = test::kRunningVersion; }),
       test::testPublicKey(),
       {start, verify, install,
        failed("安装失败: 更新包版本 26.09.081007 不高于当前版本 26.09.081007")}},
      {"another platform",
       with([](PackageManifest& m) { m.platform = "windows"; }),
       test::testPublicKey(),
       {start, verify, install,
        failed("安装失败: 更新包与本程序不匹配: 更新包用于 windows/" + runningArch() +
               "，本程序是 " + platform)}},
      {"another architecture",
       with([](PackageManifest& m) { m.arch = "mips"; }),
       test::testPublicKey(),
       {start, verify, install,
        failed("安装失败: 更新包与本程序不匹配: 更新包用于 " + runningPlatform() +
               "/mips，本程序是 " + platform)}},
      {"another product",
       with([](PackageManifest& m) { m.productCode = "other"; }),
       test::testPublicKey(),
       {start, verify, install,
        failed("安装失败: 更新包与本程序不匹配: 更新包属于 other，本程序是 mqdz")}},
  };
  for (const auto& c : cases) {
    EventLog log;
    UpdateHooks run = hooks();
    run.emit = log.sink();
    run.publicKey = c.publicKey;
    // The hash offered is right in every case, so no refusal here can come from the hash check.
    performAppUpdate(run, server.url() + "/mqdz.AppImage", hash, c.manifest);
    EXPECT_EQ(stageEvents(log.events()), c.stages) << c.label;
    expectNothingChanged(c.label);
  }

  // The same package from the same address with a fitting manifest goes through, so the refusals
  // above were due to the manifest or the key alone.
  performAppUpdate(hooks(), server.url() + "/mqdz.AppImage", hash,
                   test::signManifest(test::manifestFor(hash)));
  // Exactly one exit, with status 0; the refused runs before it added none.
  EXPECT_EQ(exits_, std::vector<int>{0});
  EXPECT_EQ(program_.waitForStart(), "v2");
  EXPECT_EQ(test::readFile(program_.program()), good);
}

TEST_F(UpdateRunTest, UntrustedCertificateIsRefused) {
  auto server = LocalServer::withSelfSignedTls([](httplib::Server& s) {
    s.Get("/pkg.AppImage", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(markerProgram("evil"), "application/octet-stream");
    });
  });
  // Hash and manifest fit the bytes served, so the certificate is the only thing left to stop this
  // run.
  performAppUpdate(hooks(), server->url() + "/pkg.AppImage", sha256Of(markerProgram("evil")),
                   test::signManifest(test::manifestFor(sha256Of(markerProgram("evil")))));
  auto events = log_.events();
  // The opening event and the failure are all there is: no byte of the package was reported as
  // downloaded.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], progress(5, "正在下载更新包"));
  EXPECT_TRUE(events[1].message.starts_with("下载失败: 网络请求失败: ")) << events[1];
  // The rest of the message comes from the network library, so only the word that names the cause
  // is looked for.
  EXPECT_NE(events[1].message.find("certificate"), std::string::npos) << events[1];
  expectNothingChanged("certificate");
}

TEST_F(UpdateRunTest, TemporaryFolderThatCannotBeMadeFailsFirst) {
  // Replaces the fixture's TMPDIR with a folder that does not exist, for this test alone.
  ScopedEnv tmp("TMPDIR", runs_.file("missing").c_str());
  // The address, hash and manifest are of no use either, but the single event shows that the
  // folder is made before any of them is looked at, and even before the opening progress event.
  performAppUpdate(hooks(), "http://127.0.0.1:1/pkg.zip", "", {});
  EXPECT_EQ(log_.events(),
            (std::vector<test::Event>{failed("创建临时目录失败: mkdtemp " + runs_.file("missing") +
                                             "/mqdz_update_XXXXXX: No such file or directory")}));
}

TEST_F(UpdateRunTest, StartAppUpdateRunsInTheBackgroundAndLogs) {
  // Installed before the run starts, so lines from the background thread are caught too.
  LogCapture logged;
  // Without a handler each request gets a 404, which ends the run before the empty hash and
  // manifest matter.
  LocalServer server([](httplib::Server&) {});
  StartAppUpdate(hooks(), server.url() + "/nothing.zip", "", {});
  // StartAppUpdate returns before the run is over, so events and log lines are read only after the
  // failure has arrived.
  ASSERT_TRUE(log_.waitFor("app:update:failed"));
  // lastThread() is the thread that sent the latest event; if it were the test's own, the caller
  // would have been blocked by the run.
  EXPECT_NE(log_.lastThread(), std::this_thread::get_id());
  EXPECT_EQ(log_.events(), (std::vector<test::Event>{
                               progress(5, "正在下载更新包"),
                               failed("下载失败: 服务返回状态码 404"),
                           }));
  std::string text = logged.text();
  EXPECT_NE(text.find("info 开始更新应用: " + server.url() + "/nothing.zip"), std::string::npos)
      << text;
  EXPECT_NE(text.find("info 开始更新: " + server.url() + "/nothing.zip"), std::string::npos)
      << text;
  EXPECT_NE(text.find("error 更新失败: 下载失败: 服务返回状态码 404"), std::string::npos) << text;
}

TEST(StartAppUpdate, WithoutContextOnlyLogs) {
  LogCapture logged;
  StartAppUpdate(UpdateHooks{}, "http://127.0.0.1:1/pkg.zip", "", {});
  // Compared as a whole, so this is the only line written. It is read without waiting, so the
  // refusal happens on the calling thread.
  EXPECT_EQ(logged.text(), "error StartAppUpdate: 应用上下文未初始化\n");
}

// The whole road: the real service offers a published package, the run downloads it,
// verifies and installs it, starts the new program and ends the process.
TEST_F(UpdateRunTest, EndToEndAgainstTheService) {
  TempDir data;
  TempDir config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
  std::string package = data.file("mqdz-26.10.010900.zip");
  // The program lies in a subfolder next to an unrelated file, so the install step has to search
  // the unpacked tree for it.
  test::writeZip(package, {test::ZipEntry{"README.txt", "notes"},
                           test::ZipEntry{"app/mqdz.AppImage", markerProgram("v2")}});
  auto published =
      test::runService({"publish", "--db", data.file("db.sqlite"), "--files", data.file("files"),
                        "--version", "26.10.010900", "--arch", runningArch(), "--changelog",
                        "修复若干问题\n提升压缩速度", "--message", "建议立即更新", "--key",
                        test::signingKeyFile("test_signing_key.pem"), package});
  ASSERT_EQ(published.exitStatus, 0) << published.err;
  test::ServiceProcess service(data.file("db.sqlite"), data.file("files"));

  // 26.09.081007 is older than the published 26.10.010900, which is what makes the service offer
  // it.
  client::APIClient client{client::ClientConfig{"mqdz", service.url(), "mqdz", "26.09.081007"}};
  auto offer = checkAppUpdate(client);
  ASSERT_TRUE(offer.ok()) << offer.error();
  ASSERT_TRUE(offer->hasUpdate);
  EXPECT_EQ(offer->latestVersion, "26.10.010900");
  EXPECT_FALSE(offer->forceUpdate);
  EXPECT_EQ(offer->changelog, "修复若干问题\n提升压缩速度");
  EXPECT_EQ(offer->message, "建议立即更新");
  EXPECT_EQ(offer->downloadURL, service.url() + "/files/mqdz-26.10.010900.zip");
  EXPECT_EQ(offer->sha256, sha256FileHex(package).value());

  // Set by the exit hook on the run's thread. A promise takes one value only, so a second exit
  // would throw.
  std::promise<int> exited;
  StartAppUpdate(UpdateHooks{log_.sink(), [&](int status) { exited.set_value(status); },
                             test::testPublicKey(), test::testRunningProgram()},
                 offer->downloadURL, offer->sha256, {offer->manifest, offer->signature});
  // Taking the future after the start is fine: the promise keeps the value even if the exit came
  // first.
  auto ended = exited.get_future();
  // Stops the test after a minute if the run failed and never asked for an exit.
  ASSERT_EQ(ended.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  EXPECT_EQ(ended.get(), 0);

  auto events = log_.events();
  EXPECT_EQ(stageEvents(events), (std::vector<test::Event>{
                                     progress(5, "正在下载更新包"),
                                     progress(92, "正在校验文件完整性"),
                                     progress(95, "正在安装更新"),
                                     progress(100, "更新完成，应用即将重启"),
                                 }));
  // Uses the formatter itself because the size of the packed file depends on the compression.
  std::string size = formatFileSize(static_cast<std::int64_t>(test::readFile(package).size()));
  ASSERT_GE(events.size(), 5u);
  // The last four events are the final download report and the stages 92, 95 and 100, so counting
  // back from the end finds it however many chunks came before.
  EXPECT_EQ(events[events.size() - 4], progress(90, "正在下载 " + size + " / " + size));
  // The marker shows that the new program really ran, while the file comparisons below show that
  // it took the old one's place and that the old one was kept as the backup.
  EXPECT_EQ(program_.waitForStart(), "v2");
  EXPECT_EQ(test::readFile(program_.program()), markerProgram("v2"));
  EXPECT_EQ(test::readFile(program_.backup()), markerProgram("old"));
  EXPECT_TRUE(updateFolders().empty());
}

}  // namespace
}  // namespace mqdz::update
