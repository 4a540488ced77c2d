#include "files/os_error.h"

#include <string.h>

namespace mqdz::files {

std::string osErrorText(int error) {
  char buffer[256];
  // The GNU strerror_r may return a static text instead of filling the buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return text;
}

}  // namespace mqdz::files
