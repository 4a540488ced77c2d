/*
 * Judges an address by its text alone: the prefix match sets where the rest begins, and one shared
 * failure answers each refusal.
 */
#include "host/browser_url.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "base/text.h"
#include "base/translate.h"

namespace mqdz {
namespace {}  // namespace

Status checkBrowserUrl(std::string_view url) {
  auto refuse = [&] {
    return fail(_("只能在浏览器中打开 http 或 https 地址: ") + std::string(url));
  };
  std::size_t schemeEnd = 0;
  if (startsWithIgnoringCase(url, "https://")) {
    schemeEnd = 8;
  } else if (startsWithIgnoringCase(url, "http://")) {
    schemeEnd = 7;
  } else {
    return refuse();
  }
  bool hasControl = std::any_of(url.begin(), url.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f;
  });
  std::string_view rest = url.substr(schemeEnd);
  std::size_t hostEnd = rest.find_first_of("/?#");
  if (hasControl || rest.substr(0, hostEnd).empty()) return refuse();
  return okStatus();
}

}  // namespace mqdz
