// WebP and AVIF from the real engines, confined in their sandbox as in the program.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "pool/engine_pool.h"
#include "support/pool_support.h"
#include "tests/image_check/decoded_output.h"

namespace mqdz {
namespace {

// The seccomp mode of a process from its status file: 2 is a filter.
std::string seccompMode(pid_t pid) {
  // The search starts at index 8, just past "Seccomp:", and skips the blanks, so "Seccomp:", a tab
  // and "2" give "2". The colon keeps other fields that begin with the same word from matching.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Seccomp:")) return line.substr(line.find_first_not_of(" \t", 8));
  }
  // Also reached when the process is gone and its status file cannot be opened; the comparison
  // with "2" then fails.
  return "?";
}

TEST(PoolOutputFormat, SandboxedEnginesWriteWebpAndAvif) {
  EnginePool pool{MQDZ_ENGINE_PATH};
  const Status started = pool.initPool();
  ASSERT_TRUE(started.ok()) << started.error();
  // Both sources are written in both formats; the photo has to come back without alpha and the
  // badge with it.
  const struct {
    const char* fixture;
    const char* name;
    const char* format;
    const char* filename;
    const char* mimeType;
    Size size;
    bool alpha;
  } cases[] = {
      {"pipeline/photo_120x80.jpg",
       "photo.jpg",
       "webp",
       "photo.webp",
       "image/webp",
       {120, 80},
       false},
      {"pipeline/photo_120x80.jpg",
       "photo.jpg",
       "avif",
       "photo.avif",
       "image/avif",
       {120, 80},
       false},
      {"pipeline/badge_60x40.png", "badge.png", "webp", "badge.webp", "image/webp", {60, 40}, true},
      {"pipeline/badge_60x40.png", "badge.png", "avif", "badge.avif", "image/avif", {60, 40}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " as " + c.format);
    const ImageFile file = test::fixtureImage(c.fixture, c.name, "");
    // Gives, for example, {"compress":{"enabled":true,"outputFormat":"webp"}}; no quality is
    // named.
    const std::string ops =
        std::string(R"({"compress":{"enabled":true,"outputFormat":")") + c.format + "\"}}";
    auto result = pool.processImage(file, test::opsOf(ops.c_str()), {});
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->filename, c.filename);
    EXPECT_EQ(result->blob.mimeType, c.mimeType);
    // Decoding the bytes catches output in the wrong format that still carries the right file name
    // and MIME type.
    auto back = std::string(c.format) == "webp" ? test::decodeWebpFile(result->blob.bytes)
                                                : test::decodeAvifFile(result->blob.bytes);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->pixels.width, c.size.width);
    EXPECT_EQ(back->pixels.height, c.size.height);
    EXPECT_EQ(back->hasAlpha, c.alpha);
  }
  // Both engines took a WebP and an AVIF, each inside its filter.
  for (int slot : {0, 1}) EXPECT_EQ(seccompMode(pool.enginePid(slot)), "2") << slot;
}

}  // namespace
}  // namespace mqdz
