#include "files/base64.h"

#include <glib.h>

#include <algorithm>

#include "base/translate.h"

namespace mqdz {
namespace {

bool inAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// GLib decodes leniently (it skips foreign characters), so the strict form is checked first.
bool isStandardBase64(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  std::size_t body = text.size();
  while (body > 0 && body + 2 > text.size() && text[body - 1] == '=') --body;
  return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(body), inAlphabet);
}

}  // namespace

std::string encodeBase64(ByteView bytes) {
  if (bytes.empty()) return {};
  g_autofree gchar* text = g_base64_encode(bytes.data(), bytes.size());
  return std::string(text);
}

Expected<Bytes> decodeBase64(std::string_view text) {
  if (!isStandardBase64(text)) return fail(_("不是有效的 base64"));
  std::string copy(text);
  gsize length = 0;
  // In place: the decoded bytes never outgrow the text, so nothing else is allocated.
  const guchar* decoded = g_base64_decode_inplace(copy.data(), &length);
  return Bytes(decoded, decoded + length);
}

}  // namespace mqdz
