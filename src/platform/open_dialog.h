#pragma once

#include <string>
#include <vector>

#include "base/expected.h"
#include "base/translate.h"
#include "platform/native_window.h"

namespace mqdz::platform {

// Title and filter of the open dialog.
inline constexpr const char* kOpenDialogTitle = N_("选择图片文件");
inline constexpr const char* kImageFilterName = N_("图片文件 (*.png, *.jpg, *.jpeg, *.gif, *.svg)");

// Shows GTK's file chooser for opening several files, modal and owned by `parent` when that
// window is visible (nullptr: no owner), with kOpenDialogTitle, no preset folder or name and
// the one filter kImageFilterName (extensions in any case). Waits, running a nested main loop
// so the window stays responsive, and answers the chosen paths in the dialog's order, or an
// empty list when the user cancels or closes it. Fails with "打开文件对话框失败: " and the reason
// when no dialog can be shown. GTK main thread only: the caller marshals the call there and waits
// for the answer, then lists the chosen files on its own thread. `parent` stays the caller's.
Expected<std::vector<std::string>> openImageFilesDialog(NativeWindow* parent);

}  // namespace mqdz::platform
