#pragma once

#include <csetjmp>

// jpeglib.h uses FILE and size_t without including their headers.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

namespace mqdz {
// Internal linkage: the encoder's copy calls mozjpeg's renamed functions (mozjpeg_names.h), the
// decoder's those of the system's libjpeg-turbo.
namespace {

// libjpeg's error manager that turns a fatal error into a jump back to the caller's setjmp,
// keeping the error's text and why the run stopped. `manager` comes first: libjpeg hands back a
// pointer to it, which is cast back to the whole struct. Plain data, so that the frame holding
// setjmp has no destructor for longjmp to skip.
struct JpegErrorTrap {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  int stop;  // 1 for a fatal libjpeg error; callers may stop with their own reasons
  char text[JMSG_LENGTH_MAX];
};

// Formats libjpeg's current message into the trap's text, records `stop` and jumps back.
[[noreturn]] inline void jumpBack(j_common_ptr cinfo, int stop) {
  auto* trap = reinterpret_cast<JpegErrorTrap*>(cinfo->err);
  trap->stop = stop;
  (*cinfo->err->format_message)(cinfo, trap->text);
  std::longjmp(trap->jump, 1);
}

// Makes `trap` the error manager to set as cinfo.err: fatal errors jump back with stop 1;
// warnings and traces go to `onMessage`.
inline jpeg_error_mgr* trapErrors(JpegErrorTrap& trap, void (*onMessage)(j_common_ptr, int)) {
  jpeg_error_mgr* manager = jpeg_std_error(&trap.manager);
  manager->error_exit = [](j_common_ptr cinfo) { jumpBack(cinfo, 1); };
  manager->emit_message = onMessage;
  trap.stop = 0;
  trap.text[0] = '\0';
  return manager;
}

}  // namespace
}  // namespace mqdz
