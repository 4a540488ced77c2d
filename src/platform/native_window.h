#pragma once

namespace mqdz::platform {

// A top-level window of the desktop's toolkit, as the window and the backend that owns dialogs
// both know it (a GtkWindow on Linux). Everyone else only passes it on.
struct NativeWindow;

}  // namespace mqdz::platform
