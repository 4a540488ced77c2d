/*
 * Checks the hashing of a downloaded package and the plain file copy, both on real files in
 * temporary folders. Failures are compared as whole texts, because the step that failed, the
 * system call and the path are all part of the message. The inputs are larger than a small read
 * buffer where the loop over the file matters.
 */
#include "update/sha256_file.h"

#include <gtest/gtest.h>

#include "support/file_helpers.h"
#include "update/file_copy.h"

namespace mqdz::update {
namespace {

using test::TempDir;

// The published test vector for "abc".
const char* kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(VerifyFileSHA256, ComparesTrimmedAndIgnoringCase) {
  TempDir dir;
  test::writeFile(dir.file("pkg"), "abc");
  std::string upper = kAbc;
  // The cast to unsigned char matters because toupper is undefined for negative values other than
  // EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string expected;
    bool matches;
  };
  // The first 63 digits followed by "0" differ from the real hash only in the last digit, which is
  // "d". The 63 digits alone show that a matching prefix is not enough.
  const Case cases[] = {
      {kAbc, true},
      {upper, true},
      {"  \t" + std::string(kAbc) + "\n ", true},
      {std::string(kAbc).substr(0, 63) + "0", false},
      {std::string(kAbc).substr(0, 63), false},
      {"", false},
      {"   ", false},
  };
  for (const auto& c : cases) {
    auto result = verifyFileSHA256(dir.file("pkg"), c.expected);
    if (c.matches) {
      EXPECT_TRUE(result.ok()) << "'" << c.expected << "': " << result.error();
    } else {
      ASSERT_FALSE(result.ok()) << "'" << c.expected << "'";
      EXPECT_EQ(result.error(), "SHA256 不匹配");
    }
  }
}

TEST(VerifyFileSHA256, StreamsFilesLargerThanOneBuffer) {
  TempDir dir;
  test::writeFile(dir.file("a"), std::string(200000, 'q'));
  // Same length as the first file and different only in the last byte, so a hash that stopped
  // after the first buffer would come out equal for both.
  test::writeFile(dir.file("b"), std::string(199999, 'q') + "r");
  auto a = sha256FileHex(dir.file("a"));
  auto b = sha256FileHex(dir.file("b"));
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->size(), 64u);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(verifyFileSHA256(dir.file("a"), *a).ok());
  EXPECT_FALSE(verifyFileSHA256(dir.file("b"), *a).ok());
}

TEST(VerifyFileSHA256, ReportsFilesThatCannotBeRead) {
  TempDir dir;
  auto missing = verifyFileSHA256(dir.file("missing"), kAbc);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            "打开文件失败: open " + dir.file("missing") + ": No such file or directory");
  // Linux lets a folder be opened for reading and fails only at the read, so this reaches the
  // second error text, not the first.
  auto folder = verifyFileSHA256(dir.path(), kAbc);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "读取文件失败: read " + dir.path() + ": Is a directory");
}

TEST(CopyFile, CopiesBytesAndReportsEachStep) {
  TempDir dir;
  std::string content(150000, '\0');
  // Since 7 is odd, i * 7 runs through all 256 byte values, zero included, so a copy that treated
  // the data as text would show up.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  test::writeFile(dir.file("src"), content);
  test::writeFile(dir.file("dst"), "older and longer content that must go");
  ASSERT_TRUE(copyFile(dir.file("src"), dir.file("dst")).ok());
  EXPECT_EQ(test::readFile(dir.file("dst")), content);

  auto noSource = copyFile(dir.file("none"), dir.file("x"));
  ASSERT_FALSE(noSource.ok());
  EXPECT_EQ(noSource.error(),
            "打开源文件失败: open " + dir.file("none") + ": No such file or directory");
  // A source that cannot be opened must not leave an empty target behind.
  EXPECT_FALSE(test::exists(dir.file("x")));

  auto noTarget = copyFile(dir.file("src"), dir.file("no/such/dst"));
  ASSERT_FALSE(noTarget.ok());
  EXPECT_EQ(noTarget.error(),
            "创建目标文件失败: open " + dir.file("no/such/dst") + ": No such file or directory");

  // The folder opens as a source, so the copy gets as far as its first read before it fails.
  auto fromFolder = copyFile(dir.path(), dir.file("y"));
  ASSERT_FALSE(fromFolder.ok());
  EXPECT_EQ(fromFolder.error(), "复制文件内容失败: read " + dir.path() + ": Is a directory");
}

}  // namespace
}  // namespace mqdz::update
