/*
 * Checks when a program file may be replaced in place: no dpkg file list of its package names it,
 * and its folder can be written. Both tests build a throwaway install folder and pass the dpkg
 * info folder as an argument, so the system's real package database plays no part.
 */
#include "update/replaceable.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/program_fixture.h"

namespace mqdz::update {
namespace {

using test::TempDir;

TEST(ProgramReplaceable, NotWhenADpkgFileListNamesTheProgram) {
  struct Case {
    const char* list;      // file in the dpkg info folder; empty: none
    const char* contents;  // %s stands for the program path
    bool replaceable;
  };
  const Case cases[] = {
      {"", "", true},
      {"mqdz.list", "/.\n/usr\n%s\n/usr/libexec/mqdz\n", false},
      {"mqdz:amd64.list", "%s\n", false},
      {"mqdz.list", "/usr/bin/mqdz-cli\n%s.bak\n", true},  // only the exact line counts
      {"other.list", "%s\n", true},                        // another package's list
      {"mqdz.md5sums", "%s\n", true},
  };
  for (const Case& c : cases) {
    TempDir install;
    TempDir info;
    const std::string program = install.file("mqdz");
    test::writeFile(program, "x");
    if (*c.list != '\0') {
      std::string text = c.contents;
      // Each search restarts at the front of the text, so the loop ends only because the program
      // path holds no "%s" itself.
      for (std::size_t at; (at = text.find("%s")) != std::string::npos;)
        text.replace(at, 2, program);
      test::writeFile(info.file(c.list), text);
    }
    EXPECT_EQ(programReplaceable(program, info.path()), c.replaceable) << c.list << c.contents;
  }
}

TEST(ProgramReplaceable, NotWhenItsFolderIsReadOnly) {
  // Permission bits do not stop root, so the first expectation could not hold there.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes to read-only folders";
  TempDir install;
  const std::string program = install.file("mqdz");
  test::writeFile(program, "x");
  ::chmod(install.path().c_str(), 0555);
  // The info folder named here does not exist, which leaves the folder's mode as the only thing
  // that differs between the two calls.
  EXPECT_FALSE(programReplaceable(program, install.file("no-dpkg")));
  ::chmod(install.path().c_str(), 0755);
  EXPECT_TRUE(programReplaceable(program, install.file("no-dpkg")));
}

}  // namespace
}  // namespace mqdz::update
