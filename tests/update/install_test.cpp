#include "update/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/program_fixture.h"
#include "support/zip_builder.h"

namespace mqdz::update {
namespace {

using test::markerProgram;
using test::ProgramFixture;
using test::readFile;
using test::TempDir;
using test::ZipEntry;

TEST(FindPackageExecutable, WalksDepthFirstInByteOrder) {
  struct Case {
    std::vector<std::string> files;
    std::string expected;  // relative; empty: none found
  };
  const Case cases[] = {
      {{"b/app.AppImage", "a.AppImage"}, "a.AppImage"},
      {{"bin/tool.AppImage"}, "bin/tool.AppImage"},
      {{"a.AppImage", "B.AppImage"}, "B.AppImage"},      // capitals sort first
      {{"a.AppImage", "Z/x.appimage"}, "Z/x.appimage"},  // a folder is entered where it sorts
      {{"b.APPIMAGE", "c/a.AppImage"}, "b.APPIMAGE"},
      {{"readme.txt", "lib/libx.so"}, ""},
      {{"x.AppImage.txt"}, ""},
      // The project's own package: the program file beside its desktop entry, icons and links.
      {{"icons/256x256/mqdz.png", "mqdz", "mqdz-cli", "mqdz.desktop"}, "mqdz"},
      {{"mqdz-26.10/share/mqdz.svg", "mqdz-26.10/mqdz"}, "mqdz-26.10/mqdz"},
      {{"Mqdz", "mqdz-cli", "mqdz.bak", "mqdz.desktop"}, ""},  // the name is exact
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& file : c.files) {
      std::filesystem::create_directories(std::filesystem::path(dir.file(file)).parent_path());
      test::writeFile(dir.file(file), "x");
    }
    auto found = findPackageExecutable(dir.path());
    if (c.expected.empty()) {
      ASSERT_FALSE(found.ok()) << c.files.front();
      EXPECT_EQ(found.error(), "ZIP 包中未找到可执行文件");
    } else {
      ASSERT_TRUE(found.ok()) << c.expected << ": " << found.error();
      EXPECT_EQ(*found, dir.file(c.expected));
    }
  }
}

TEST(FindPackageExecutable, AFolderNamedLikeTheProgramIsNoProgram) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("a.AppImage"));
  test::writeFile(dir.file("a.AppImage/inner.AppImage"), "x");
  auto found = findPackageExecutable(dir.path());
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(*found, dir.file("a.AppImage/inner.AppImage"));
}

TEST(ApplyUpdate, ReplacesTheProgramKeepsABackupAndStartsTheNewOne) {
  struct Case {
    const char* label;
    std::string packageName;
    std::vector<ZipEntry> zip;  // empty: the package is the program itself
    std::string expectedTag;
  };
  const std::vector<Case> cases = {
      {"the program itself", "new.AppImage", {}, "plain"},
      {"the program file by its own name", "mqdz", {}, "plain"},
      {"the project's own update package",
       "mqdz-26.10.150900-update.zip",
       {ZipEntry{"mqdz", markerProgram("ours")}},
       "ours"},
      {"capital suffix", "NEW.APPIMAGE", {}, "plain"},
      {"archive with nested programs",
       "pkg.zip",
       {ZipEntry{"b/app.AppImage", markerProgram("nested")},
        ZipEntry{"a.AppImage", markerProgram("top")}, ZipEntry{"readme.txt", "notes"}},
       "top"},
      {"archive with a folder only",
       "PKG.ZIP",
       {ZipEntry{"bin/", "", true}, ZipEntry{"bin/tool.AppImage", markerProgram("tool")}},
       "tool"},
  };
  for (const auto& c : cases) {
    ProgramFixture fixture;
    std::string package = fixture.inUpdateFolder(c.packageName);
    if (c.zip.empty()) {
      test::writeFile(package, markerProgram("plain"));
    } else {
      test::writeZip(package, c.zip);
    }
    auto installed = applyUpdate(package, fixture.updateFolder());
    ASSERT_TRUE(installed.ok()) << c.label << ": " << installed.error();
    EXPECT_EQ(fixture.waitForStart(), c.expectedTag) << c.label;
    EXPECT_EQ(readFile(fixture.program()), markerProgram(c.expectedTag)) << c.label;
    EXPECT_EQ(test::modeOf(fixture.program()) & 0111, 0111u) << c.label;
    EXPECT_EQ(readFile(fixture.backup()), markerProgram("old")) << c.label;
    EXPECT_EQ(readFile(fixture.inUpdateFolder("new_version")), markerProgram(c.expectedTag))
        << c.label;
  }
}

TEST(ApplyUpdate, FailuresLeaveTheOldProgramInPlace) {
  struct Case {
    const char* label;
    std::string packageName;
    std::vector<ZipEntry> zip;
    std::string plainContent;
    std::string error;  // exact, or a prefix ending in ": "
  };
  const std::vector<Case> cases = {
      {"archive without a program",
       "pkg.zip",
       {ZipEntry{"readme.txt", "x"}},
       "",
       "ZIP 包中未找到可执行文件"},
      {"only program escapes the folder",
       "pkg.zip",
       {ZipEntry{"../evil.AppImage", markerProgram("evil")},
        ZipEntry{"a..b.AppImage", markerProgram("evil")}},
       "",
       "ZIP 包中未找到可执行文件"},
      {"archive that is none", "pkg.zip", {}, "not a zip", "解压失败: Not a zip archive"},
      {"text file",
       "notes.txt",
       {},
       "text",
       "更新包格式不正确，预期 mqdz 程序文件或 .AppImage 文件"},
      {"installer of another kind",
       "setup.msi",
       {},
       "msi",
       "更新包格式不正确，预期 mqdz 程序文件或 .AppImage 文件"},
      {"no name at all",
       "update",
       {},
       "x",
       "更新包格式不正确，预期 mqdz 程序文件或 .AppImage 文件"},
      {"another program of the same name family",
       "mqdz-cli",
       {},
       "x",
       "更新包格式不正确，预期 mqdz 程序文件或 .AppImage 文件"},
      {"new program cannot start",
       "bad.AppImage",
       {},
       "\x7f"
       "ELF but not really",
       "启动新版本失败: "},
  };
  for (const auto& c : cases) {
    ProgramFixture fixture;
    std::string package = fixture.inUpdateFolder(c.packageName);
    if (c.zip.empty()) {
      test::writeFile(package, c.plainContent);
    } else {
      test::writeZip(package, c.zip);
    }
    auto installed = applyUpdate(package, fixture.updateFolder());
    ASSERT_FALSE(installed.ok()) << c.label;
    if (c.error.ends_with(": ")) {
      EXPECT_TRUE(installed.error().starts_with(c.error)) << c.label << ": " << installed.error();
    } else {
      EXPECT_EQ(installed.error(), c.error) << c.label;
    }
    EXPECT_EQ(readFile(fixture.program()), markerProgram("old")) << c.label;
    EXPECT_FALSE(test::exists(fixture.backup())) << c.label;
    EXPECT_FALSE(test::exists(fixture.marker())) << c.label;
    EXPECT_FALSE(test::exists(fixture.inUpdateFolder("evil.AppImage"))) << c.label;
  }
}

TEST(ApplyUpdate, StartFailureNamesTheSystemReason) {
  ProgramFixture fixture;
  std::string package = fixture.inUpdateFolder("bad.AppImage");
  test::writeFile(package, "neither a script nor a binary");
  auto installed = applyUpdate(package, fixture.updateFolder());
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "启动新版本失败: exec " + fixture.program() + ": Exec format error");
}

TEST(ApplyUpdate, ProgramThatCannotBeRenamedStaysAsItWas) {
  TempDir dir;
  test::ScopedEnv appImage("APPIMAGE", dir.file("gone/mqdz.AppImage").c_str());
  test::writeFile(dir.file("new.AppImage"), markerProgram("new"));
  auto installed = applyUpdate(dir.file("new.AppImage"), dir.path());
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "重命名当前程序失败: rename " + dir.file("gone/mqdz.AppImage") +
                                   " " + dir.file("gone/mqdz.AppImage.bak") +
                                   ": No such file or directory");
  EXPECT_FALSE(test::exists(dir.file("gone")));
}

TEST(CleanupUpdateBackup, RemovesTheBackupAndOnlyIt) {
  ProgramFixture fixture;
  test::writeFile(fixture.backup(), "old program");
  cleanupUpdateBackup();
  EXPECT_FALSE(test::exists(fixture.backup()));
  EXPECT_EQ(readFile(fixture.program()), markerProgram("old"));
  // Nothing to remove is no failure, and changes nothing.
  cleanupUpdateBackup();
  EXPECT_EQ(readFile(fixture.program()), markerProgram("old"));
}

TEST(CleanupUpdateBackup, AfterAnInstallationTheNextStartRemovesTheBackup) {
  ProgramFixture fixture;
  test::writeFile(fixture.inUpdateFolder("new.AppImage"), markerProgram("new"));
  ASSERT_TRUE(applyUpdate(fixture.inUpdateFolder("new.AppImage"), fixture.updateFolder()).ok());
  ASSERT_EQ(fixture.waitForStart(), "new");
  ASSERT_TRUE(test::exists(fixture.backup()));
  cleanupUpdateBackup();
  EXPECT_FALSE(test::exists(fixture.backup()));
  EXPECT_EQ(readFile(fixture.program()), markerProgram("new"));
}

TEST(ProgramPath, IsTheAppImageMadeAbsoluteElseTheRunningExecutable) {
  {
    test::ScopedEnv appImage("APPIMAGE", "/opt/apps/./x//mqdz.AppImage");
    auto path = programPath();
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(*path, "/opt/apps/x/mqdz.AppImage");
  }
  {
    test::ScopedEnv appImage("APPIMAGE", "rel/mqdz.AppImage");
    auto path = programPath();
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(*path, std::filesystem::current_path().string() + "/rel/mqdz.AppImage");
  }
  {
    test::ScopedEnv appImage("APPIMAGE", nullptr);
    auto path = programPath();
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(*path, std::filesystem::read_symlink("/proc/self/exe").string());
  }
}

}  // namespace
}  // namespace mqdz::update
