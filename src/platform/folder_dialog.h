#pragma once

#include <string>

#include "base/expected.h"
#include "base/translate.h"
#include "platform/native_window.h"

namespace mqdz::platform {

inline constexpr const char* kFolderDialogTitle = N_("选择导出文件夹");
// A chosen folder whose path is no UTF-8 text cannot be kept in the settings file.
inline constexpr const char* kFolderPathNotText =
    N_("所选文件夹的路径含有无法保存的字符，请换一个文件夹");

// Shows GTK's file chooser for choosing one local folder, modal and owned by `parent` when that
// window is visible (nullptr: no owner), with kFolderDialogTitle. Waits, running a nested main
// loop so the window stays responsive, and answers the chosen folder's absolute path, or "" when
// the user cancels or closes it. Fails with "打开文件夹对话框失败: " and the reason when no
// dialog can be shown, and with kFolderPathNotText for a path that is no valid UTF-8. GTK main
// thread only: the caller marshals the call there and waits. `parent` stays the caller's.
Expected<std::string> pickFolderDialog(NativeWindow* parent);

}  // namespace mqdz::platform
