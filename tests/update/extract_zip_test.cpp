/*
 * Writes small archives with writeZip, unpacks them with extractZip and compares the resulting
 * tree, file modes and error texts. Entry names are cleaned first and judged afterwards: a name
 * that would leave the destination is skipped without failing the whole run, while a broken
 * archive, a file in the place of a folder or too many unpacked bytes ends it with an error.
 * filesUnder turns a destination into a list that can be compared with a fixed one.
 */
#include "update/extract_zip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/file_helpers.h"
#include "support/zip_builder.h"

namespace mqdz::update {
namespace {

using test::TempDir;
using test::ZipEntry;

// Every file under root, as relative paths, sorted.
std::vector<std::string> filesUnder(const std::string& root) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Folders are left out, so an empty one does not show in the result and needs its own check.
    if (!entry.is_directory()) files.push_back(std::filesystem::relative(entry.path(), root));
  }
  // The iterator gives entries in no fixed order, and the comparisons with literal lists depend on
  // one.
  std::sort(files.begin(), files.end());
  return files;
}

// x/../inside.txt cleans to inside.txt and is kept, and /abs/z.txt loses its leading slash.
// a/../../evil2.txt cleans to ../evil2.txt and is skipped. a..b.AppImage and dir/..hidden are
// skipped too, although they stay inside: two dots left in a name after cleaning are enough.
TEST(ExtractZip, UnpacksCleanedNamesAndSkipsEscapes) {
  // The umask is fixed below because the modes checked at the end depend on it; a stricter one
  // inherited from the shell would fail them.
  TempDir dir;
  ::umask(022);
  std::string archive = dir.file("pkg.zip");
  test::writeZip(archive, {
                              ZipEntry{"top.AppImage", "top"},
                              ZipEntry{"empty/", "", true},
                              ZipEntry{"bin/tool.AppImage", "tool"},
                              ZipEntry{"x/../inside.txt", "cleaned"},
                              ZipEntry{"sub/./deep//c.txt", "deep"},
                              ZipEntry{"/abs/z.txt", "rooted"},
                              ZipEntry{"../evil.AppImage", "evil"},
                              ZipEntry{"a/../../evil2.txt", "evil"},
                              ZipEntry{"a..b.AppImage", "dots"},
                              ZipEntry{"dir/..hidden", "dots"},
                          });
  std::string destination = dir.file("out");
  ASSERT_EQ(::mkdir(destination.c_str(), 0755), 0);
  auto result = extractZip(archive, destination, kMaxUnpackedBytes);
  ASSERT_TRUE(result.ok()) << result.error();

  EXPECT_EQ(filesUnder(destination),
            (std::vector<std::string>{"abs/z.txt", "bin/tool.AppImage", "inside.txt",
                                      "sub/deep/c.txt", "top.AppImage"}));
  EXPECT_EQ(test::readFile(destination + "/inside.txt"), "cleaned");
  EXPECT_EQ(test::readFile(destination + "/sub/deep/c.txt"), "deep");
  EXPECT_EQ(test::readFile(destination + "/bin/tool.AppImage"), "tool");
  // An entry that is only a folder must still create it, though no file lies in it.
  EXPECT_TRUE(std::filesystem::is_directory(destination + "/empty"));
  // An entry starting with ../ would land beside the destination, in dir itself, so that is where
  // the test looks.
  EXPECT_FALSE(test::exists(dir.file("evil.AppImage")));
  EXPECT_FALSE(test::exists(dir.file("evil2.txt")));
  // The program file must come out executable, or it could not be started after unpacking.
  EXPECT_EQ(test::modeOf(destination + "/top.AppImage"), 0755u);
  EXPECT_EQ(test::modeOf(destination + "/bin"), 0755u);
}

TEST(ExtractZip, ADestinationWrittenUncleanWorksTheSame) {
  TempDir dir;
  std::string archive = dir.file("pkg.zip");
  test::writeZip(archive, {ZipEntry{"a/b.txt", "b"}, ZipEntry{"../c.txt", "c"}});
  ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0755), 0);
  // The doubled slash and the trailing ./ have to be cleaned from the destination as well.
  // Otherwise a check that a/b.txt lies below it could compare unlike spellings and refuse a good
  // entry.
  ASSERT_TRUE(extractZip(archive, dir.path() + "//out/./", kMaxUnpackedBytes).ok());
  EXPECT_EQ(filesUnder(dir.file("out")), std::vector<std::string>{"a/b.txt"});
}

TEST(ExtractZip, FailsOnFilesThatAreNoArchive) {
  TempDir dir;
  test::writeFile(dir.file("not.zip"), "this is plain text, not an archive");
  auto notZip = extractZip(dir.file("not.zip"), dir.path(), kMaxUnpackedBytes);
  ASSERT_FALSE(notZip.ok());
  EXPECT_EQ(notZip.error(), "Not a zip archive");

  auto missing = extractZip(dir.file("missing.zip"), dir.path(), kMaxUnpackedBytes);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file");
}

TEST(ExtractZip, AnEntryInThePlaceOfAFolderFails) {
  TempDir dir;
  std::string archive = dir.file("pkg.zip");
  // Order matters: a is written as a file first, and only then does a/b.txt need a folder of that
  // name.
  test::writeZip(archive, {ZipEntry{"a", "file first"}, ZipEntry{"a/b.txt", "below a file"}});
  ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0755), 0);
  auto result = extractZip(archive, dir.file("out"), kMaxUnpackedBytes);
  ASSERT_FALSE(result.ok());
  // A bare mkdir on an existing file reports that it exists. The expected reason is a different
  // one, so extractZip has to look at what stands there.
  EXPECT_EQ(result.error(), "mkdir " + dir.file("out/a") + ": Not a directory");
}

// A small archive that unpacks to far more than it weighs stops at the cap, in one big entry
// or spread over many, whatever sizes the archive declares.
TEST(ExtractZip, StopsOnceTheUnpackedBytesPassTheCap) {
  constexpr std::uint64_t cap = 1 << 20;
  struct Case {
    const char* label;
    std::vector<ZipEntry> entries;
  };
  // The first case passes the cap of 1048576 bytes inside a single entry. In the second, two
  // entries make 819200 and fit, and the third brings 1228800, so the count must run across
  // entries and not start again for each.
  const std::vector<Case> cases = {
      {"one entry of zeros", {ZipEntry{"mqdz", std::string(8 << 20, '\0')}}},
      {"many entries",
       {ZipEntry{"a", std::string(400 << 10, 'a')}, ZipEntry{"b", std::string(400 << 10, 'b')},
        ZipEntry{"c", std::string(400 << 10, 'c')}}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    test::writeZip(dir.file("bomb.zip"), c.entries);
    // Confirms the premise: the archive is under 262144 bytes, so its own size gives no hint of
    // what it unpacks to.
    ASSERT_LT(test::readFile(dir.file("bomb.zip")).size(), cap / 4) << c.label;
    // The folder out is not created beforehand here, so extractZip has to make it.
    auto result = extractZip(dir.file("bomb.zip"), dir.file("out"), cap);
    ASSERT_FALSE(result.ok()) << c.label;
    EXPECT_EQ(result.error(), "解压后的内容超过 1048576 字节的上限") << c.label;
    std::uint64_t written = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.file("out"))) {
      if (entry.is_regular_file()) written += entry.file_size();
    }
    // Bytes must be counted before they are written, or the files left behind could exceed the
    // cap.
    EXPECT_LE(written, cap) << c.label;
  }
  // Exactly at the cap is fine.
  TempDir dir;
  test::writeZip(dir.file("full.zip"), {ZipEntry{"mqdz", std::string(cap, 'x')}});
  auto full = extractZip(dir.file("full.zip"), dir.file("out"), cap);
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(test::readFile(dir.file("out/mqdz")).size(), cap);
}

}  // namespace
}  // namespace mqdz::update
