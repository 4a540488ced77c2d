#include <glob.h>

#include "shell/shell_state.h"

namespace mqdz::shell {
namespace {

bool hasGpu() {
  glob_t found{};
  bool any = glob("/dev/dri/renderD*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
  globfree(&found);
  return any;
}

WebKitFeature* featureNamed(WebKitFeatureList* all, const char* name) {
  for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(all, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), name) == 0) return feature;
  }
  return nullptr;
}

}  // namespace

// Without a GPU, WebKit paints with Skia on emulated GL (llvmpipe) and composites the whole
// window for every frame: each step of the footer's spinner and each row update cost a full
// redraw, and a batch of 100 photos kept the web process at a third of a core. Painting on the
// CPU and compositing only the damaged region halved its CPU and took 70 MB off its memory,
// and the window still draws every change (unlike WebKit without compositing, which left
// changes made by scripts undrawn).
// Main thread, before the web process starts: the variable is read once by each process
// WebKit spawns, and a user's own setting wins.
void chooseRendering(Shell& shell) {
  shell.softwareGl = !hasGpu();
  if (shell.softwareGl) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

void applyRendering(const Shell& shell, WebKitSettings* settings) {
  if (!shell.softwareGl) return;
  g_autoptr(WebKitFeatureList) all = webkit_settings_get_all_features();
  if (WebKitFeature* damage = featureNamed(all, "UseDamagingInformationForCompositing"))
    webkit_settings_set_feature_enabled(settings, damage, TRUE);
}

}  // namespace mqdz::shell
