#include "base/os_error.h"

#include <string.h>

namespace mqdz {

std::string osErrorText(int error) {
  char buffer[256];
  // The GNU strerror_r may return a static text instead of filling the buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return text;
}

std::string osErrorText(std::string_view operation, std::string_view path, int error) {
  std::string text(operation);
  text += ' ';
  text += path;
  text += ": ";
  text += osErrorText(error);
  return text;
}

}  // namespace mqdz
