#include "host/file_methods.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>

#include "files/load_files.h"
#include "files/path_addresses.h"
#include "host/launch_paths.h"
#include "support/file_helpers.h"
#include "tests/support/temp_dir.h"

namespace mqdz {
namespace {

using files::testing::namesIn;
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
    addFileMethods(table, app, handedOut, desktop, held);
  }

  // Files dropped on the window: the shell offers the paths and tells the page, which loads
  // them by their wire text.
  Json drop(const std::vector<std::string>& paths) {
    handedOut->offer(paths);
    Json wire = Json::array();
    for (const std::string& path : paths) wire.push_back(files::pathToWire(path));
    return call("LoadImageFiles", Json::array({wire}));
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

  // Settings start at their defaults; a test changes them as the settings panel would.
  TempDir config;
  std::shared_ptr<App> app =
      std::make_shared<App>("1", std::make_shared<SettingsStore>(config / "settings.json"));
  std::shared_ptr<HeldImages> held = std::make_shared<HeldImages>();
  std::shared_ptr<files::HandedOutPaths> handedOut = std::make_shared<files::HandedOutPaths>();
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
  // Both ways in by path: a launch argument, and a folder dropped.
  MethodTable launch;
  addLaunchMethods(launch, {dir / ("album/" + kGbkName)}, host.handedOut);
  const Json launched = Json::parse(encodeReply(launch["TakeLaunchPaths"].handler(Json::array())));
  ASSERT_EQ(launched["ok"], true) << launched;
  host.handedOut->offer({dir / "album"});
  for (const Json& paths : {launched["result"], Json::array({dir / "album"})}) {
    const Json reply = host.call("LoadImageFiles", Json::array({paths}));
    ASSERT_EQ(reply["ok"], true) << reply;
    ASSERT_EQ(reply["result"].size(), 1u) << reply;
    const Json& record = reply["result"][0];
    EXPECT_EQ(record["name"], "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.jpg");
    EXPECT_EQ(host.heldAt(record["url"]), "jpeg bytes");
    EXPECT_GT(record["ref"].get<std::int64_t>(), 0) << "held for processing by reference";
    EXPECT_EQ(record["id"], launched["result"][0]);

    // The id the page keeps is enough to write over the file, not to load it again.
    const Json again = host.call("LoadImageFiles", Json::array({Json::array({record["id"]})}));
    EXPECT_EQ(again, (Json{{"ok", false}, {"error", files::kPathNotOffered}}));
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
  const Json reply = host.drop({dir / "logo.SVG", dir / "photo.jpg"});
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
    const Json reply = host.drop({dir / c.name});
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
  const Json loaded = host.drop({dir / "a.jpg", dir / "b.jpg"});
  ASSERT_EQ(loaded["ok"], true) << loaded;
  const Json& a = loaded["result"][0];
  const Json& b = loaded["result"][1];
  const auto output = host.held->keepBytes(Bytes{'s', 'm', 'a', 'l', 'l'}, "image/jpeg").value();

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

// A result named with another extension goes beside its source; the path answered is handed
// out, so the page can overwrite it again under that path.
TEST(FileMethods, AResultOfAnotherFormatIsWrittenBesideAndItsPathCanBeWrittenAgain) {
  TempDir dir;
  writeFile(dir / "photo.jpg", "jpeg");
  FileHost host;
  const Json loaded = host.drop({dir / "photo.jpg"});
  ASSERT_EQ(loaded["ok"], true) << loaded;
  const Json& record = loaded["result"][0];
  const auto output = host.held->keepBytes(Bytes{'w', 'e', 'b', 'p'}, "image/webp").value();

  const Json first = host.call(
      "SaveOverwriteImages",
      Json::array(
          {Json::array({{{"path", record["id"]}, {"ref", output}, {"filename", "photo.webp"}}})}));
  EXPECT_EQ(first, (Json{{"ok", true}, {"result", Json::array({dir / "photo.webp"})}}));
  EXPECT_EQ(readText(dir / "photo.webp"), "webp");
  EXPECT_EQ(readText(dir / "photo.jpg"), "jpeg") << "kept without trashOriginals";
  EXPECT_EQ(host.heldAt(record["url"]), "jpeg");

  const Json second =
      host.call("SaveOverwriteImages", Json::array({Json::array({{{"path", dir / "photo.webp"},
                                                                  {"content", "c21hbGxlcg=="},
                                                                  {"filename", "photo.webp"}}})}));
  EXPECT_EQ(second, (Json{{"ok", true}, {"result", Json::array({dir / "photo.webp"})}}));
  EXPECT_EQ(readText(dir / "photo.webp"), "smaller");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"photo.jpg", "photo.webp"}));
}

std::string uriOf(const std::string& path) {
  return "file://" + path;
}

TEST(FileMethods, APasteHoldsImageFilesByPathLikeADropWithoutMakingThemWritable) {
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
  const std::string shown[] = {"photo", "b"};
  for (std::size_t i = 0; i < 2; ++i) {
    // Pasted files have no path to write back to and no bytes inside the answer: they are held
    // by reference until the views release them.
    const Json& file = files[i];
    EXPECT_FALSE(file.contains("id"));
    EXPECT_FALSE(file.contains("content"));
    EXPECT_EQ(file["size"], shown[i].size());
    EXPECT_EQ(file["url"], HeldImages::address(file["ref"].get<std::int64_t>()));
    EXPECT_EQ(host.heldAt(file["url"]), shown[i]);
  }
  const Json overwrite = host.call(
      "SaveOverwriteImages",
      Json::array({Json::array({{{"path", dir / "photo.jpg"}, {"content", "c21hbGxlcg=="}}})}));
  EXPECT_EQ(overwrite["ok"], false) << overwrite;
  EXPECT_EQ(readText(dir / "photo.jpg"), "photo");
  EXPECT_FALSE(host.handedOut->take({dir / "photo.jpg"})) << "nor may the page load it by path";
  const Json& images = reply["result"]["images"];
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]["mimeType"], "image/png");
  EXPECT_EQ(host.served[images[0]["url"].get<std::string>()], std::string("\x01\x02\x03"));
  EXPECT_EQ(host.served.size(), 1u) << "files are held, not served once";
}

// The resident memory of this process, in bytes.
std::int64_t residentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stoll(line.substr(6)) * 1024;
  }
  return -1;
}

// 25 copies of a 20 MB photo on the clipboard: pasting them reads none of them.
TEST(FileMethods, APasteOfManyLargeFilesKeepsTheirBytesOutOfMemory) {
  TempDir dir;
  writeFile(dir / "big.jpg", std::string(20 << 20, 'j'));
  FileHost host;
  for (int i = 0; i < 25; ++i) host.clipboard.uris.push_back(uriOf(dir / "big.jpg"));
  const std::int64_t before = residentBytes();
  ASSERT_GT(before, 0);
  const Json reply = host.call("ReadClipboardPaste", Json::array());
  const std::int64_t grown = residentBytes() - before;
  ASSERT_EQ(reply["ok"], true) << reply;
  ASSERT_EQ(reply["result"]["files"].size(), 25u);
  std::printf("resident memory grown by the paste: %.1f MiB\n",
              static_cast<double>(grown) / 1048576.0);
  EXPECT_LT(grown, std::int64_t{20} << 20) << "less than one copy of the photo";
  EXPECT_EQ(host.heldAt(reply["result"]["files"][24]["url"]).size(), std::size_t{20} << 20);
}

// Script in the page can name any path; only what the host reported itself loads, once.
TEST(FileMethods, ThePageLoadsOnlyPathsTheHostReportedAndEachOnce) {
  TempDir dir;
  writeFile(dir / "dropped.jpg", "dropped");
  writeFile(dir / "private.jpg", "private");
  FileHost host;
  const Json named = host.call("LoadImageFiles", Json::array({Json::array({dir / "private.jpg"})}));
  EXPECT_EQ(named, (Json{{"ok", false}, {"error", files::kPathNotOffered}}));
  EXPECT_EQ(host.held->size(), 0u) << "nothing read or held";

  host.handedOut->offer({dir / "dropped.jpg"});
  const Json mixed = host.call(
      "LoadImageFiles", Json::array({Json::array({dir / "dropped.jpg", dir / "private.jpg"})}));
  EXPECT_EQ(mixed, (Json{{"ok", false}, {"error", files::kPathNotOffered}}));
  EXPECT_EQ(host.held->size(), 0u);
  // A spelling of the offered path that leads to the same file is another path.
  const Json dotted =
      host.call("LoadImageFiles", Json::array({Json::array({dir.path() + "/./dropped.jpg"})}));
  EXPECT_EQ(dotted["ok"], false) << dotted;

  const Json first = host.call("LoadImageFiles", Json::array({Json::array({dir / "dropped.jpg"})}));
  ASSERT_EQ(first["ok"], true) << first;
  EXPECT_EQ(host.heldAt(first["result"][0]["url"]), "dropped");
  const Json second =
      host.call("LoadImageFiles", Json::array({Json::array({dir / "dropped.jpg"})}));
  EXPECT_EQ(second, (Json{{"ok", false}, {"error", files::kPathNotOffered}}));
  const Json privateWrite =
      host.call("SaveOverwriteImages",
                Json::array({Json::array({{{"path", dir / "private.jpg"}, {"content", "eA=="}}})}));
  EXPECT_EQ(privateWrite["ok"], false) << privateWrite;
  EXPECT_EQ(readText(dir / "private.jpg"), "private");
}

// A folder whose name ends in a blank and a file whose name begins with one, dropped: each id
// is its own path, which loads and is written over, and the trimmed twins are left alone.
TEST(FileMethods, DroppedNamesWithBlanksAtTheirEdgesLoadAndAreWrittenOver) {
  TempDir dir;
  writeFile(dir / " shot.jpg", "blank");
  writeFile(dir / "shot.jpg", "twin");
  writeFile(dir / "album /a.jpg", "in album");
  writeFile(dir / "album/a.jpg", "album twin");
  FileHost host;
  const Json reply = host.drop({dir / " shot.jpg", dir / "album "});
  ASSERT_EQ(reply["ok"], true) << reply;
  ASSERT_EQ(reply["result"].size(), 2u) << reply;
  EXPECT_EQ(reply["result"][0]["id"], dir / " shot.jpg");
  EXPECT_EQ(reply["result"][0]["name"], " shot.jpg");
  EXPECT_EQ(host.heldAt(reply["result"][0]["url"]), "blank");
  EXPECT_EQ(reply["result"][1]["id"], dir / "album /a.jpg");
  EXPECT_EQ(host.heldAt(reply["result"][1]["url"]), "in album");
  const Json written = host.call(
      "SaveOverwriteImages",
      Json::array({Json::array({{{"path", reply["result"][0]["id"]}, {"content", "bmV3"}},
                                {{"path", reply["result"][1]["id"]}, {"content", "bmV3"}}})}));
  ASSERT_EQ(written["ok"], true) << written;
  EXPECT_EQ(written["result"], Json::array({dir / " shot.jpg", dir / "album /a.jpg"}));
  EXPECT_EQ(readText(dir / " shot.jpg"), "new");
  EXPECT_EQ(readText(dir / "album /a.jpg"), "new");
  EXPECT_EQ(readText(dir / "shot.jpg"), "twin");
  EXPECT_EQ(readText(dir / "album/a.jpg"), "album twin");
}

// The folder the process works in, for the scope: the download folder lies below it.
class ScopedWorkingDir {
 public:
  explicit ScopedWorkingDir(const std::string& path) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~ScopedWorkingDir() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

// One export of files loaded every way there is: from a dropped folder (photos/a/b/x.jpg,
// photos/top.jpg), dropped alone (alone.jpg), pasted (no source) and one the page names but the
// host never handed out.
struct ExportCase {
  std::string title;
  bool keepFolders;
  std::string exportFolder;        // below the test folder; "" leaves the setting at its default
  std::string folder;              // where the files land, below the test folder
  std::vector<std::string> saved;  // below that folder, in the order sent
};

std::ostream& operator<<(std::ostream& out, const ExportCase& c) {
  return out << c.title;
}

class ExportWithSettings : public ::testing::TestWithParam<ExportCase> {};

TEST_P(ExportWithSettings, PlacesEachFileByTheHostsOwnRecordOfWhereItCameFrom) {
  const ExportCase& c = GetParam();
  TempDir dir;
  writeFile(dir / "in/photos/a/b/x.jpg", "x");
  writeFile(dir / "in/photos/top.jpg", "top");
  writeFile(dir / "in/alone.jpg", "alone");
  FileHost host;
  // Saved before the export, as the settings panel does.
  Json settings = {{"keepFolders", c.keepFolders}};
  if (!c.exportFolder.empty()) settings["exportFolder"] = dir / c.exportFolder;
  ASSERT_TRUE(host.app->settings().save(settings).ok());
  const Json loaded = host.drop({dir / "in/photos", dir / "in/alone.jpg"});
  ASSERT_EQ(loaded["ok"], true) << loaded;
  ASSERT_EQ(loaded["result"].size(), 3u) << loaded;
  const Json& x = loaded["result"][0];
  const Json& top = loaded["result"][1];
  const Json& alone = loaded["result"][2];
  ASSERT_EQ(x["name"], "x.jpg");

  ScopedWorkingDir working(dir.path());
  const Json reply =
      host.call("SaveCompressedImages",
                Json::array({Json::array({
                    {{"filename", "x.jpg"}, {"ref", x["ref"]}, {"source", x["id"]}},
                    {{"filename", "top.jpg"}, {"ref", top["ref"]}, {"source", top["id"]}},
                    {{"filename", "alone.jpg"}, {"ref", alone["ref"]}, {"source", alone["id"]}},
                    {{"filename", "pasted.png"}, {"content", "cGFzdGVk"}, {"source", ""}},
                    {{"filename", "forged.jpg"},
                     {"content", "Zm9yZ2Vk"},
                     {"source", dir / "in/photos/a/b/forged.jpg"}},
                })}));
  ASSERT_EQ(reply["ok"], true) << reply;
  Json expected = Json::array();
  for (const std::string& name : c.saved) expected.push_back(dir / (c.folder + "/" + name));
  EXPECT_EQ(reply["result"], expected);
  const std::vector<std::string> contents = {"x", "top", "alone", "pasted", "forged"};
  for (std::size_t i = 0; i < c.saved.size(); ++i) {
    EXPECT_EQ(readText(dir / (c.folder + "/" + c.saved[i])), contents[i]) << c.saved[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ExportWithSettings,
    ::testing::Values(ExportCase{"defaults",
                                 false,
                                 "",
                                 "图片压缩-下载",
                                 {"x.jpg", "top.jpg", "alone.jpg", "pasted.png", "forged.jpg"}},
                      ExportCase{"keptFoldersInTheDownloadFolder",
                                 true,
                                 "",
                                 "图片压缩-下载",
                                 {"a/b/x.jpg", "top.jpg", "alone.jpg", "pasted.png", "forged.jpg"}},
                      ExportCase{"exportFolder",
                                 false,
                                 "out/new",
                                 "out/new",
                                 {"x.jpg", "top.jpg", "alone.jpg", "pasted.png", "forged.jpg"}},
                      ExportCase{
                          "exportFolderWithKeptFolders",
                          true,
                          "out/new",
                          "out/new",
                          {"a/b/x.jpg", "top.jpg", "alone.jpg", "pasted.png", "forged.jpg"}}),
    [](const auto& c) { return c.param.title; });

TEST(FileMethods, AnExportFolderThatCannotBeMadeFailsBeforeAnythingIsWritten) {
  TempDir dir;
  writeFile(dir / "blocked", "a file where the folder should be");
  FileHost host;
  ASSERT_TRUE(host.app->settings().save({{"exportFolder", dir / "blocked/out"}}).ok());
  const Json reply =
      host.call("SaveCompressedImages",
                Json::array({Json::array({{{"filename", "a.png"}, {"content", "YQ=="}}})}));
  EXPECT_EQ(
      reply,
      (Json{{"ok", false},
            {"error", "创建保存目录失败: " + dir / "blocked" + ": " + std::strerror(ENOTDIR)}}));
  EXPECT_EQ(readText(dir / "blocked"), "a file where the folder should be");
}

}  // namespace
}  // namespace mqdz
