#include "platform/mime_registry.h"

#include <gio/gio.h>

namespace mqdz::platform {

// shared-mime-info through GIO. Without data GIO guesses by name alone and reports an unknown
// name as an uncertain "application/octet-stream", which is "nothing registered" here.
std::string registeredMimeType(const std::string& fileName) {
  gboolean uncertain = FALSE;
  g_autofree gchar* type = g_content_type_guess(fileName.c_str(), nullptr, 0, &uncertain);
  if (type == nullptr || g_content_type_is_unknown(type)) return {};
  g_autofree gchar* mime = g_content_type_get_mime_type(type);
  return mime != nullptr ? mime : "";
}

}  // namespace mqdz::platform
