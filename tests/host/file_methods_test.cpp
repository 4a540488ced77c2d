#include "host/file_methods.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

#include "files/load_files.h"
#include "host/launch_paths.h"
#include "support/file_helpers.h"
#include "tests/support/temp_dir.h"

namespace mqdz {
namespace {

using files::testing::readText;
using files::testing::writeFile;
using test::TempDir;

// The file methods with the desktop replaced: served bytes are kept by address, and the
// clipboard offers what a test puts there.
struct FileHost {
  FileHost() {
    DesktopServices desktop;
    desktop.serveOnce = [this](std::shared_ptr<const Bytes> bytes) {
      std::lock_guard lock(mutex);
      const std::string url = "app://mqdz/loaded/" + std::to_string(served.size() + 1);
      served[url] = std::string(bytes->begin(), bytes->end());
      return url;
    };
    desktop.readClipboard = [this] { return clipboard; };
    addFileMethods(table, std::make_shared<App>("1"), std::make_shared<files::HandedOutPaths>(),
                   desktop, held);
  }

  // The bytes the page would fetch at a held file's address, as text; "" when none.
  std::string heldAt(const Json& url) const {
    const HeldBytes found = held->atAddress(url.get<std::string>());
    return found.bytes ? std::string(found.bytes->begin(), found.bytes->end()) : "";
  }

  // The reply as the page parses it.
  Json call(const std::string& method, Json args) {
    const auto it = table.find(method);
    EXPECT_NE(it, table.end()) << method;
    return Json::parse(encodeReply(it->second.handler(args)));
  }

  std::shared_ptr<HeldImages> held = std::make_shared<HeldImages>();
  MethodTable table;
  std::mutex mutex;
  std::map<std::string, std::string> served;
  platform::ClipboardOffer clipboard;
};

// A name written on a Chinese Windows system: 测试 in GBK.
const std::string kGbkName = "\xB2\xE2\xCA\xD4.jpg";

TEST(FileMethods, AFileNamedInAnotherEncodingLoadsShowsItsNameAndIsWrittenBackThere) {
  TempDir dir;
  writeFile(dir / ("album/" + kGbkName), "jpeg bytes");
  FileHost host;
  // Every way in: a folder walk, a launch argument, and the paths a drop reports.
  MethodTable launch;
  addLaunchMethods(launch, {dir / ("album/" + kGbkName)});
  const Json launched = Json::parse(encodeReply(launch["TakeLaunchPaths"].handler(Json::array())));
  ASSERT_EQ(launched["ok"], true) << launched;
  for (const Json& paths : {Json::array({dir / "album"}), launched["result"]}) {
    const Json reply = host.call("LoadImageFiles", Json::array({paths}));
    ASSERT_EQ(reply["ok"], true) << reply;
    ASSERT_EQ(reply["result"].size(), 1u) << reply;
    const Json& record = reply["result"][0];
    EXPECT_EQ(record["name"], "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.jpg");
    EXPECT_EQ(host.heldAt(record["url"]), "jpeg bytes");
    EXPECT_GT(record["ref"].get<std::int64_t>(), 0) << "held for processing by reference";
    EXPECT_EQ(record["id"], launched["result"][0]);

    // The id the page keeps is enough to load the file again and to write over it.
    const Json again = host.call("LoadImageFiles", Json::array({Json::array({record["id"]})}));
    EXPECT_EQ(host.heldAt(again["result"][0]["url"]), "jpeg bytes");
    const Json written = host.call(
        "SaveOverwriteImages",
        Json::array({Json::array({{{"path", record["id"]}, {"content", "c21hbGxlcg=="}}})}));
    ASSERT_EQ(written["ok"], true) << written;
    EXPECT_EQ(written["result"], Json::array({record["id"]}));
    EXPECT_EQ(readText(dir / ("album/" + kGbkName)), "smaller");
    writeFile(dir / ("album/" + kGbkName), "jpeg bytes");
  }
}

TEST(FileMethods, ALoadedFileStaysAtItsAddressTypedToShowUntilTheViewsReleaseIt) {
  TempDir dir;
  writeFile(dir / "logo.SVG", "<svg/>");
  writeFile(dir / "photo.jpg", "jpeg bytes");
  FileHost host;
  const Json reply = host.call("LoadImageFiles",
                               Json::array({Json::array({dir / "logo.SVG", dir / "photo.jpg"})}));
  ASSERT_EQ(reply["ok"], true) << reply;
  const Json& records = reply["result"];
  ASSERT_EQ(records.size(), 2u) << reply;
  EXPECT_TRUE(host.served.empty()) << "held files are not served once besides";
  const struct {
    std::string bytes, shownAs;
  } want[] = {{"<svg/>", "image/svg+xml"}, {"jpeg bytes", "image/jpeg"}};
  for (std::size_t i = 0; i < 2; ++i) {
    const Json& r = records[i];
    EXPECT_EQ(r["size"], want[i].bytes.size()) << r;
    // Asked twice: the list, the detail dialog and a save may each fetch it.
    for (int time = 0; time < 2; ++time) EXPECT_EQ(host.heldAt(r["url"]), want[i].bytes) << r;
    EXPECT_EQ(host.held->atAddress(r["url"].get<std::string>()).contentType, want[i].shownAs);
  }
  const auto ref = records[0]["ref"].get<std::int64_t>();
  EXPECT_EQ(records[0]["url"], HeldImages::address(ref));
  host.held->release(ref);
  EXPECT_EQ(host.heldAt(records[0]["url"]), "");
  EXPECT_EQ(host.held->atAddress(records[0]["url"].get<std::string>()).gone, "");
  EXPECT_EQ(host.heldAt(records[1]["url"]), "jpeg bytes");
  for (const char* notOurs :
       {"app://mqdz/held/", "app://mqdz/held/1x", "app://mqdz/loaded/2", "app://mqdz/held/-2"}) {
    EXPECT_EQ(host.held->atAddress(notOurs).bytes, nullptr) << notOurs;
  }
}

// Loaded files are not kept in memory: each use reads the file again, and only while it is
// still the file that was given. Overwriting by the program keeps the items' originals.
TEST(FileMethods, ALoadedFileIsReadWhenNeededOnlyWhileItIsTheFileGivenAndSurvivesOverwriting) {
  TempDir dir;
  const struct {
    const char* name;
    std::function<void(FileHost&, const Json& record)> after;
    std::string shown;  // "" when the file is no longer the one given
  } cases[] = {
      {"kept.jpg", [](FileHost&, const Json&) {}, "jpeg kept"},
      {"rewritten.jpg",
       [&](FileHost&, const Json&) { writeFile(dir / "rewritten.jpg", "edited elsewhere"); }, ""},
      {"deleted.jpg", [&](FileHost&, const Json&) { std::filesystem::remove(dir / "deleted.jpg"); },
       ""},
      {"replaced.jpg",
       [&](FileHost&, const Json&) {
         writeFile(dir / "other.bin", "jpeg repl");
         std::filesystem::rename(dir / "other.bin", dir / "replaced.jpg");
       },
       ""},
      {"overwritten.jpg",
       [](FileHost& host, const Json& record) {
         const Json written = host.call(
             "SaveOverwriteImages",
             Json::array({Json::array({{{"path", record["id"]}, {"content", "c21hbGxlcg=="}}})}));
         ASSERT_EQ(written["ok"], true) << written;
       },
       "jpeg overwritten"},
  };
  for (const auto& c : cases) {
    writeFile(dir / c.name, std::string("jpeg ") + (c.shown.empty() ? "given" : c.shown.substr(5)));
  }
  FileHost host;
  for (const auto& c : cases) {
    const Json reply = host.call("LoadImageFiles", Json::array({Json::array({dir / c.name})}));
    ASSERT_EQ(reply["ok"], true) << reply;
    const Json& record = reply["result"][0];
    c.after(host, record);
    for (int time = 0; time < 2; ++time) EXPECT_EQ(host.heldAt(record["url"]), c.shown) << c.name;
    auto found = host.held->find(record["ref"].get<std::int64_t>());
    // The page is told why, not that the image was released.
    EXPECT_EQ(host.held->atAddress(record["url"].get<std::string>()).gone,
              c.shown.empty() ? kImageChanged : "")
        << c.name;
    if (c.shown.empty()) {
      ASSERT_FALSE(found) << c.name;
      EXPECT_EQ(found.error(), kImageChanged) << c.name;
    } else {
      ASSERT_TRUE(found) << c.name << ": " << found.error();
      EXPECT_EQ(std::string(found->begin(), found->end()), c.shown) << c.name;
    }
  }
  EXPECT_EQ(readText(dir / "overwritten.jpg"), "smaller");
}

// Results the host holds are written by reference: an output, and a source kept as its own
// result, read as it was given though its own path is written in the same call.
TEST(FileMethods, ResultsHeldByTheHostAreWrittenOverTheirSourcesByReference) {
  TempDir dir;
  writeFile(dir / "a.jpg", "jpeg a");
  writeFile(dir / "b.jpg", "jpeg b");
  FileHost host;
  const Json loaded =
      host.call("LoadImageFiles", Json::array({Json::array({dir / "a.jpg", dir / "b.jpg"})}));
  ASSERT_EQ(loaded["ok"], true) << loaded;
  const Json& a = loaded["result"][0];
  const Json& b = loaded["result"][1];
  const auto output = host.held->keepBytes(Bytes{'s', 'm', 'a', 'l', 'l'}, "image/jpeg");

  const Json released = host.call("SaveOverwriteImages",
                                  Json::array({Json::array({{{"path", a["id"]}, {"ref", output}},
                                                            {{"path", b["id"]}, {"ref", 999}}})}));
  EXPECT_EQ(released, (Json{{"ok", false}, {"error", kImageReleased}}));
  EXPECT_EQ(readText(dir / "a.jpg"), "jpeg a") << "nothing written when one result is gone";

  const Json written = host.call(
      "SaveOverwriteImages", Json::array({Json::array({{{"path", a["id"]}, {"ref", output}},
                                                       {{"path", b["id"]}, {"ref", b["ref"]}}})}));
  ASSERT_EQ(written["ok"], true) << written;
  EXPECT_EQ(readText(dir / "a.jpg"), "small");
  EXPECT_EQ(readText(dir / "b.jpg"), "jpeg b");
  EXPECT_EQ(host.heldAt(a["url"]), "jpeg a") << "the item keeps its original";
}

std::string uriOf(const std::string& path) {
  return "file://" + path;
}

TEST(FileMethods, APasteTakesImageFilesLikeADropAndServesTheirBytes) {
  TempDir dir;
  writeFile(dir / "photo.jpg", "photo");
  writeFile(dir / "notes.txt", "not an image");
  writeFile(dir / "folder/b.png", "b");
  writeFile(dir / "folder/readme.md", "text");
  writeFile(dir / "huge.png", "");
  std::filesystem::resize_file(dir / "huge.png", files::kMaxLoadBytes + 1);
  FileHost host;
  host.clipboard.uris = {uriOf(dir / "photo.jpg"), uriOf(dir / "notes.txt"),
                         uriOf(dir / "huge.png"), uriOf(dir / "folder"),
                         "file://otherhost" + dir / "photo.jpg"};
  host.clipboard.png = Bytes{1, 2, 3};  // files come first; image data is still served
  const Json reply = host.call("ReadClipboardPaste", Json::array());
  ASSERT_EQ(reply["ok"], true) << reply;
  const Json& files = reply["result"]["files"];
  ASSERT_EQ(files.size(), 2u) << reply;
  EXPECT_EQ(files[0]["name"], "photo.jpg");
  EXPECT_EQ(files[1]["name"], "b.png");
  EXPECT_EQ(files[1]["mimeType"], "image/png");
  for (const Json& file : files) {
    // Pasted files have no path to write back to, no bytes inside the answer, and nothing
    // held for them: the views would never release it.
    EXPECT_FALSE(file.contains("id"));
    EXPECT_FALSE(file.contains("content"));
    EXPECT_FALSE(file.contains("ref"));
  }
  EXPECT_EQ(host.served[files[0]["url"].get<std::string>()], "photo");
  EXPECT_EQ(host.served[files[1]["url"].get<std::string>()], "b");
  const Json& images = reply["result"]["images"];
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]["mimeType"], "image/png");
  EXPECT_EQ(host.served[images[0]["url"].get<std::string>()], std::string("\x01\x02\x03"));
  EXPECT_EQ(host.served.size(), 3u);
}

}  // namespace
}  // namespace mqdz
