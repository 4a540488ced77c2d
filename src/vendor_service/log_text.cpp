/*
 * Makes text fit for a single log line by replacing control bytes and backslashes with hex
 * escapes; a line feed becomes "\x0a".
 */
#include "vendor_service/log_text.h"

namespace mqdz::service {

std::string escapeForLog(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, UTF-8 bytes would be negative and pass for control bytes; as unsigned
    // values they are copied unchanged.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '\\') {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace mqdz::service
