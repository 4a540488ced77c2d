#pragma once

#include <string_view>

#include "base/expected.h"

namespace mqdz {

// Only web addresses may leave the program for the browser: "http://" or "https://" (any
// case), a host, and no blanks or control characters. Anything else fails with
// "只能在浏览器中打开 http 或 https 地址: <url>". Pure, any thread.
Status checkBrowserUrl(std::string_view url);

}  // namespace mqdz
