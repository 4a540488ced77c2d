#include <gio/gio.h>

#include "base/translate.h"
#include "platform/platform.h"

namespace mqdz::platform {

Status openInBrowser(const std::string& url) {
  // GIO picks the desktop's handler for the scheme (xdg-open's choice) without a shell in
  // between, so the address is never parsed as a command line.
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    return fail(_("打开浏览器失败: ") +
                std::string(error != nullptr ? error->message : _("未知错误")));
  }
  return okStatus();
}

}  // namespace mqdz::platform
