/*
 * Hands out the compiled-in GResource bundle as an opaque PageFiles pointer.
 */
#include "shell/embedded_page_files.h"

extern "C" {
#include "embedded_pages.h"
}

namespace mqdz::shell {

PageFiles* embeddedPageFiles() {
  return reinterpret_cast<PageFiles*>(embedded_pages_get_resource());
}

}  // namespace mqdz::shell
