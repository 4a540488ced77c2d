#include "app_methods.h"

namespace mqdz {

void addAppMethods(MethodTable& table, std::shared_ptr<App> app) {
  table["GetAppVersion"] = {bindMethod([app]() { return app->GetAppVersion(); })};

  // Registered so that the page's call table is complete and a call says plainly what is
  // missing instead of "未知的方法".
  for (const char* name : {"OpenImageFiles", "LoadImageFiles", "SaveCompressedImages",
                           "SaveOverwriteImages", "CopyImageToClipboard", "CheckAppUpdate",
                           "StartAppUpdate", "SubmitWish", "ReadClipboardPaste"}) {
    std::string text = std::string("功能尚未提供: ") + name;
    table[name] = {[text](const Json&) -> Expected<Json> { return fail(text); }};
  }
}

}  // namespace mqdz
