#pragma once

#include <cstdint>

#include "base/bytes.h"
#include "base/expected.h"

namespace mqdz::platform {

// Offers an image on the desktop clipboard (GDK_SELECTION_CLIPBOARD) so that other programs
// can paste it; GTK serves it in every image format it can write and hands it to a clipboard
// manager when the program ends. `rgba` is width * height * 4 bytes of 8-bit RGBA without
// premultiplication, rows top to bottom. Fails with "打开剪贴板失败" when there is no display,
// "分配剪贴板内存失败: " and the system's text when the bitmap cannot be made, "写入剪贴板失败"
// when the clipboard does not take it. GTK main thread only: the caller marshals the call there
// (g_main_context_invoke) and waits. The bytes are copied; the caller keeps ownership of `rgba`.
Status putImageOnClipboard(ByteView rgba, std::uint32_t width, std::uint32_t height);

}  // namespace mqdz::platform
