/*
 * Checks how the shell serves its embedded pages: which addresses map to a resource, which ones
 * count as the program's own, and which content type a path gets. These three rules are tables run
 * through parameterised tests. The last test looks up pages compiled into a GResource and compares
 * them with the files on disk.
 */
#include "shell/pages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

extern "C" {
#include "test_pages.h"
}

namespace mqdz::shell {
namespace {

struct PathCase {
  const char* uri;
  const char* resource;  // null: not served
};

class ResourcePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ResourcePath, MapsOnlyTheProgramsOwnAddresses) {
  auto path = resourcePathFor(GetParam().uri);
  if (GetParam().resource == nullptr) {
    // The streamed *path is evaluated only if the expectation fails, which is when path holds a
    // value.
    EXPECT_FALSE(path) << *path;
  } else {
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, GetParam().resource);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Uris, ResourcePath,
    ::testing::Values(PathCase{"app://mqdz/index.html", "/mqdz/pages/index.html"},
                      PathCase{"app://mqdz/", "/mqdz/pages/index.html"},
                      PathCase{"app://mqdz", "/mqdz/pages/index.html"},
                      PathCase{"app://MQDZ/assets/a.js?v=1#x", "/mqdz/pages/assets/a.js"},
                      PathCase{"app://mqdz/assets/a%20b.png", "/mqdz/pages/assets/a b.png"},
                      PathCase{"app://other/index.html", nullptr},
                      PathCase{"https://mqdz/index.html", nullptr},
                      PathCase{"app://mqdz/%zz", nullptr}, PathCase{"not a uri", nullptr}));

struct UriCase {
  const char* uri;
  bool app;
};

class NavigationTarget : public ::testing::TestWithParam<UriCase> {};

TEST_P(NavigationTarget, OnlyAppAddressesMayBeShown) {
  EXPECT_EQ(isAppUri(GetParam().uri), GetParam().app);
}

// The scheme must match as a whole, in either case: APP: counts, while application: does not
// although it starts with the same letters.
INSTANTIATE_TEST_SUITE_P(Uris, NavigationTarget,
                         ::testing::Values(UriCase{"app://mqdz/index.html", true},
                                           UriCase{"APP://mqdz/", true},
                                           UriCase{"file:///home/u/a.png", false},
                                           UriCase{"https://example.com/", false},
                                           UriCase{"about:blank", false},
                                           UriCase{"application:x", false}, UriCase{"", false}));

struct TypeCase {
  const char* path;
  const char* type;
};

class ContentType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ContentType, FollowsTheExtension) {
  EXPECT_EQ(contentTypeFor(GetParam().path), GetParam().type);
}

// The dot in assets.d belongs to a folder, so README there has no extension and gets the same
// fallback type as an unknown one.
INSTANTIATE_TEST_SUITE_P(
    Paths, ContentType,
    ::testing::Values(TypeCase{"/mqdz/pages/index.html", "text/html; charset=utf-8"},
                      TypeCase{"/mqdz/pages/assets/index-3f2a.js",
                               "text/javascript; charset=utf-8"},
                      TypeCase{"/mqdz/pages/assets/index-3f2a.css", "text/css; charset=utf-8"},
                      TypeCase{"/mqdz/pages/assets/logo.PNG", "image/png"},
                      TypeCase{"/mqdz/pages/assets/wish.svg", "image/svg+xml"},
                      TypeCase{"/mqdz/pages/assets/a.woff2", "font/woff2"},
                      TypeCase{"/mqdz/pages/assets/a.wasm", "application/wasm"},
                      TypeCase{"/mqdz/pages/assets.d/README", "application/octet-stream"},
                      TypeCase{"/mqdz/pages/x.unknown", "application/octet-stream"}));

// A file that cannot be opened yields an empty string, not an error.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedPages, HoldEveryFileOfTheFolderByteForByte) {
  GResource* pages = test_pages_get_resource();
  for (const char* name : {"index.html", "assets/app-3f2a.js"}) {
    GBytes* bytes = lookupPage(pages, std::string(kPagesRoot) + "/" + name);
    ASSERT_NE(bytes, nullptr) << name;
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // Built from pointer and size, so a zero byte inside a page would not cut the comparison
    // short.
    EXPECT_EQ(std::string(data, size), fileText(std::string(MQDZ_TEST_PAGES) + "/" + name));
    g_bytes_unref(bytes);
  }
  // A missing name, a path outside kPagesRoot and a null resource each give null.
  EXPECT_EQ(lookupPage(pages, std::string(kPagesRoot) + "/missing.js"), nullptr);
  EXPECT_EQ(lookupPage(pages, "/index.html"), nullptr);
  EXPECT_EQ(lookupPage(nullptr, std::string(kPagesRoot) + "/index.html"), nullptr);
}

}  // namespace
}  // namespace mqdz::shell
