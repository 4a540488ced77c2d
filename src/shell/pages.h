#pragma once

// The page files, embedded with GResource and served from memory through app://mqdz/.

#include <gio/gio.h>

#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace mqdz::shell {

inline constexpr const char* kIndexUri = "app://mqdz/index.html";

// Where the page files sit inside the resource bundle.
inline constexpr std::string_view kPagesRoot = "/mqdz/pages";

// What the page may load: its own files, and images also from blob: and data:; scripts only
// from its files and the index document's own inline scripts, allowed by their SHA-256. Styles
// may be inline because the views set style attributes. Pure.
std::string contentSecurityPolicy(std::string_view indexHtml);

// True for app: addresses, the only ones the web view may navigate to. Pure.
bool isAppUri(std::string_view uri);

// The resource path behind an app:// address, or nothing for a host other than "mqdz" or a
// malformed address. "/" means the index document. Pure.
std::optional<std::string> resourcePathFor(std::string_view uri);

// Content-Type of a page file by its extension. Pure.
std::string contentTypeFor(std::string_view path);

// The GResource behind the page files. Pure.
GResource* bundleOf(PageFiles* pages);

// The bytes of a page file, or null when the bundle has no such file. Any thread.
GBytes* lookupPage(GResource* pages, const std::string& resourcePath);

}  // namespace mqdz::shell
