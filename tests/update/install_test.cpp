/*
 * Takes an update from package file to started program, with ProgramFixture providing the
 * installed program. applyUpdate unpacks a ZIP if it is given one, picks the program with
 * findPackageExecutable, links the old program to a backup name, writes the new one under
 * stagedPath, puts it in place and starts it. cleanupUpdateBackup later removes the backup and any
 * staged file. Marker programs carry a tag, so a file's content and the result of waitForStart
 * show which program is installed and which one ran. programPath decides which file gets replaced.
 */
#include "update/install.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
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

// A file counts when its name ends in .appimage, in capitals or not, or is exactly mqdz. The
// suffix has to be the very end, so x.AppImage.txt does not count.
TEST(FindPackageExecutable, WalksDepthFirstInByteOrder) {
  struct Case {
    std::vector<std::string> files;
    std::string expected;  // relative; empty: none found
  };
  // Within a folder, names compare by byte value: B is 66 and a is 97, so B.AppImage wins. Z is
  // 90, so the folder Z is searched to its end before a.AppImage is looked at.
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
      // The content is a single letter, so the search can only go by name and not by what the file
      // holds.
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
  // The folder's name matches the rule for programs. The search has to check that a match is a
  // file, and still enter the folder to find the one inside.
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
  // Both suffixes are matched without regard to case, as NEW.APPIMAGE and PKG.ZIP show. In the
  // archive with nested programs a.AppImage sorts before the folder b, so the one tagged top is
  // installed.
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
    // Rows without entries get a bare marker program tagged plain, which is why they expect that
    // tag.
    if (c.zip.empty()) {
      test::writeFile(package, markerProgram("plain"));
    } else {
      test::writeZip(package, c.zip);
    }
    auto installed = applyUpdate(package, fixture.updateFolder());
    ASSERT_TRUE(installed.ok()) << c.label << ": " << installed.error();
    // Waiting comes first because the new program runs on its own. Only once it has reported is
    // the file named started sure to be in the folder listing below.
    EXPECT_EQ(fixture.waitForStart(), c.expectedTag) << c.label;
    // The new program takes over the old path whatever the package was called, so anything that
    // starts the program by that path keeps working.
    EXPECT_EQ(readFile(fixture.program()), markerProgram(c.expectedTag)) << c.label;
    // All three execute bits must be set on the installed file, or later starts by some users
    // would fail.
    EXPECT_EQ(test::modeOf(fixture.program()) & 0111, 0111u) << c.label;
    EXPECT_EQ(readFile(fixture.backup()), markerProgram("old")) << c.label;
    // Beside the program only its backup, and the file the new program wrote.
    EXPECT_EQ(test::listFolder(std::filesystem::path(fixture.program()).parent_path()),
              (std::vector<std::string>{"mqdz.AppImage", "mqdz.AppImage.bak", "started"}))
        << c.label;
  }
}

// The rows fail at different stages: at the file type, while unpacking, while searching and at the
// start. After each one the folder must look as if no update had been tried.
TEST(ApplyUpdate, FailuresLeaveTheOldProgramInPlace) {
  struct Case {
    const char* label;
    std::string packageName;
    std::vector<ZipEntry> zip;
    std::string plainContent;
    std::string error;  // exact, or a prefix ending in ": "
  };
  // In the last row the literal is split after \x7f because the E that follows is a hex digit and
  // would be read as part of the escape. That row also fails latest: the new file is already in
  // place when it is started, so applyUpdate has to put the old one back.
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
    // The row named "archive that is none" lists no entries and so writes plain text into pkg.zip.
    // The name alone makes applyUpdate treat it as an archive, and the error comes from unpacking.
    if (c.zip.empty()) {
      test::writeFile(package, c.plainContent);
    } else {
      test::writeZip(package, c.zip);
    }
    auto installed = applyUpdate(package, fixture.updateFolder());
    ASSERT_FALSE(installed.ok()) << c.label;
    // The system's reason for a failed start is not fixed here, so only the message's beginning is
    // compared. The next test checks one whole message.
    if (c.error.ends_with(": ")) {
      EXPECT_TRUE(installed.error().starts_with(c.error)) << c.label << ": " << installed.error();
    } else {
      EXPECT_EQ(installed.error(), c.error) << c.label;
    }
    EXPECT_EQ(readFile(fixture.program()), markerProgram("old")) << c.label;
    EXPECT_FALSE(test::exists(fixture.backup())) << c.label;
    EXPECT_FALSE(test::exists(stagedPath(fixture.program()))) << c.label;
    // No marker means that no program ran, neither the refused one nor the old one again.
    EXPECT_FALSE(test::exists(fixture.marker())) << c.label;
    // An entry that climbed out of the unpacking folder could land here, in the update folder.
    EXPECT_FALSE(test::exists(fixture.inUpdateFolder("evil.AppImage"))) << c.label;
  }
}

// Content with neither a script line nor a binary header makes exec fail with a format error. That
// reason must reach the caller, so the start may not fall back to running the file through a
// shell, as execvp does.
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
  // APPIMAGE names a file in a folder that does not exist, and APPDIR covers the running test, so
  // programPath accepts the name and the first step on it fails.
  test::ScopedEnv appImage("APPIMAGE", dir.file("gone/mqdz.AppImage").c_str());
  test::ScopedEnv appDir("APPDIR", test::ownFolder().c_str());
  test::writeFile(dir.file("new.AppImage"), markerProgram("new"));
  auto installed = applyUpdate(dir.file("new.AppImage"), dir.path());
  ASSERT_FALSE(installed.ok());
  // The call named is link: the backup is a second name for the same file, so the program's own
  // name does not disappear while the backup is made.
  EXPECT_EQ(installed.error(), "重命名当前程序失败: link " + dir.file("gone/mqdz.AppImage") + " " +
                                   dir.file("gone/mqdz.AppImage.bak") +
                                   ": No such file or directory");
  // A failed update must not create the folder it was missing.
  EXPECT_FALSE(test::exists(dir.file("gone")));
}

TEST(CleanupUpdateBackup, RemovesTheBackupAndOnlyIt) {
  // The staged file counts as a leftover as well. Both go, while the program itself stays
  // untouched.
  ProgramFixture fixture;
  test::writeFile(fixture.backup(), "old program");
  test::writeFile(stagedPath(fixture.program()), "half a new program");
  cleanupUpdateBackup();
  EXPECT_FALSE(test::exists(fixture.backup()));
  EXPECT_FALSE(test::exists(stagedPath(fixture.program())));
  EXPECT_EQ(readFile(fixture.program()), markerProgram("old"));
  // Nothing to remove is no failure, and changes nothing.
  cleanupUpdateBackup();
  EXPECT_EQ(readFile(fixture.program()), markerProgram("old"));
}

TEST(CleanupUpdateBackup, AfterAnInstallationTheNextStartRemovesTheBackup) {
  ProgramFixture fixture;
  test::writeFile(fixture.inUpdateFolder("new.AppImage"), markerProgram("new"));
  ASSERT_TRUE(applyUpdate(fixture.inUpdateFolder("new.AppImage"), fixture.updateFolder()).ok());
  // Makes sure the new program has really run before the cleanup, which stands here for the one
  // done at the next start.
  ASSERT_EQ(fixture.waitForStart(), "new");
  // A successful update leaves the backup in place; removing it is left to cleanupUpdateBackup.
  ASSERT_TRUE(test::exists(fixture.backup()));
  cleanupUpdateBackup();
  EXPECT_FALSE(test::exists(fixture.backup()));
  EXPECT_EQ(readFile(fixture.program()), markerProgram("new"));
}

TEST(ProgramPath, IsTheAppImageMadeAbsoluteOnlyWhenRunningFromInsideAppDir) {
  // The real path of the test binary, which is the expected answer wherever the two variables do
  // not prove that the program runs from an AppImage.
  const std::string running = std::filesystem::read_symlink("/proc/self/exe").string();
  TempDir elsewhere;
  struct Case {
    const char* label;
    const char* appImage;  // nullptr: unset
    std::string appDir;    // "": unset
    std::string expected;
  };
  // APPIMAGE is taken only if the running program lies below APPDIR, since both variables may be
  // inherited from another program. Lying below is judged by whole folder names: the folder with
  // its last letter cut off is a prefix of the text but not a parent. The root is refused because
  // every program lies below it. An accepted path is made absolute and cleaned, even where no such
  // file exists.
  const std::vector<Case> cases = {
      {"inside APPDIR", "/opt/apps/./x//mqdz.AppImage", test::ownFolder(),
       "/opt/apps/x/mqdz.AppImage"},
      {"relative, inside APPDIR", "rel/mqdz.AppImage", test::ownFolder(),
       std::filesystem::current_path().string() + "/rel/mqdz.AppImage"},
      {"APPDIR above the program", "/opt/x/mqdz.AppImage",
       std::filesystem::path(test::ownFolder()).parent_path().string(), "/opt/x/mqdz.AppImage"},
      {"no APPIMAGE", nullptr, test::ownFolder(), running},
      {"no APPDIR", "/opt/x/mqdz.AppImage", "", running},
      {"APPDIR elsewhere", "/opt/x/mqdz.AppImage", elsewhere.path(), running},
      {"APPDIR a prefix of the name only", "/opt/x/mqdz.AppImage",
       test::ownFolder().substr(0, test::ownFolder().size() - 1), running},
      {"APPDIR the root", "/opt/x/mqdz.AppImage", "/", running},
      {"APPDIR missing", "/opt/x/mqdz.AppImage", elsewhere.file("none"), running},
  };
  for (const auto& c : cases) {
    test::ScopedEnv appImage("APPIMAGE", c.appImage);
    test::ScopedEnv appDir("APPDIR", c.appDir.empty() ? nullptr : c.appDir.c_str());
    // The variables have to be read on each call: one process runs all the rows, so a remembered
    // first answer would fail the later ones.
    auto path = programPath();
    ASSERT_TRUE(path.ok()) << c.label << ": " << path.error();
    EXPECT_EQ(*path, c.expected) << c.label;
  }
}

// A write of the new program that fails after the backup was made (the file size limit stops
// it) leaves the old program in place, runnable, with no backup or partial file beside it.
TEST(ApplyUpdate, AFailureAfterTheBackupPutsNothingInPlace) {
  ProgramFixture fixture;
  const std::string package = fixture.inUpdateFolder("new.AppImage");
  // The padding makes the package larger than 1 MiB, so a limit of 64 KiB is sure to stop the copy
  // partway.
  test::writeFile(package, markerProgram("new") + std::string(1 << 20, '#'));
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  // By default this signal ends the process. Ignored, it lets write fail with "File too large",
  // which applyUpdate can then report.
  auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  // Only the soft limit is lowered, because a process without privileges could not raise the hard
  // one again.
  small.rlim_cur = 64 << 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit and the handler are put back right after the call and before any assertion, since a
  // failed ASSERT returns early and would leave later tests under the limit.
  auto installed = applyUpdate(package, fixture.updateFolder());
  ::setrlimit(RLIMIT_FSIZE, &previous);
  ::signal(SIGXFSZ, previousHandler);

  ASSERT_FALSE(installed.ok());
  // The text nests the step, the smaller step inside it and the failed call. The path is the
  // staged one, which shows that the new content is not written over the program itself.
  EXPECT_EQ(installed.error(), "复制新版本失败: 复制文件内容失败: write " +
                                   stagedPath(fixture.program()) + ": File too large");
  EXPECT_EQ(readFile(fixture.program()), markerProgram("old"));
  EXPECT_EQ(test::modeOf(fixture.program()) & 0111, 0111u);
  // Listed before the old program is run, because running it adds the file named started.
  EXPECT_EQ(test::listFolder(std::filesystem::path(fixture.program()).parent_path()),
            std::vector<std::string>{"mqdz.AppImage"});
  // The status is 0 only if both cd and the program succeed, so this shows the old file is whole
  // and still executable.
  ASSERT_EQ(std::system(("cd '" + std::filesystem::path(fixture.program()).parent_path().string() +
                         "' && '" + fixture.program() + "'")
                            .c_str()),
            0);
  EXPECT_EQ(fixture.waitForStart(), "old");
}

// The installing process killed halfway through writing the new program (past the file size
// limit, whose signal ends it): the program's name still holds the whole old program, and the
// next start clears what was left.
TEST(ApplyUpdate, AnInstallKilledAfterTheBackupLeavesAWorkingProgram) {
  ProgramFixture fixture;
  const std::string package = fixture.inUpdateFolder("new.AppImage");
  test::writeFile(package, markerProgram("new") + std::string(1 << 20, '#'));
  // The install runs in a child because the signal is meant to end the whole process, which would
  // otherwise be the test itself.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child restores the signal's default action, so passing the limit kills it with no chance
  // to clean up. If applyUpdate returns all the same, _exit ends the child without destructors,
  // which could remove the parent's fixture, and the status check below fails.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_DFL);
    rlimit small{64 << 10, 64 << 10};
    ::setrlimit(RLIMIT_FSIZE, &small);
    (void)applyUpdate(package, fixture.updateFolder());
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the install was not interrupted";
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

  // This is the state in the middle of an install: program and backup both hold the old content,
  // and the partial file exists only under the staged name. Replacing the program before the
  // staged file was complete would break this.
  EXPECT_EQ(readFile(fixture.program()), markerProgram("old"));
  EXPECT_EQ(readFile(fixture.backup()), markerProgram("old"));
  EXPECT_TRUE(test::exists(stagedPath(fixture.program())));
  const std::string folder = std::filesystem::path(fixture.program()).parent_path().string();
  ASSERT_EQ(std::system(("cd '" + folder + "' && '" + fixture.program() + "'").c_str()), 0);
  EXPECT_EQ(fixture.waitForStart(), "old");

  cleanupUpdateBackup();
  // The cleanup removes both the backup and the partial file. The file named started stays, as it
  // comes from the run just above.
  EXPECT_EQ(test::listFolder(folder), (std::vector<std::string>{"mqdz.AppImage", "started"}));
}

// A ZIP that unpacks past the cap is refused before anything is replaced.
TEST(ApplyUpdate, AZipBombIsRefused) {
  ProgramFixture fixture;
  const std::string package = fixture.inUpdateFolder("mqdz-update.zip");
  test::writeZip(package, {ZipEntry{"mqdz", std::string(4 << 20, '\0')}});
  // The cap of 1 MiB is passed in, against 4 MiB of content, so the test need not unpack as much
  // as the default allows.
  auto installed = applyUpdate(package, fixture.updateFolder(), 1 << 20);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "解压失败: 解压后的内容超过 1048576 字节的上限");
  // Unpacking ends before the backup is made, so a refusal here has nothing to undo.
  EXPECT_EQ(readFile(fixture.program()), markerProgram("old"));
  EXPECT_FALSE(test::exists(fixture.backup()));
}

}  // namespace
}  // namespace mqdz::update
