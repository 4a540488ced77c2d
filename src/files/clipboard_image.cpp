#include "files/clipboard_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <string>

#include "base/translate.h"
#include "files/base64.h"

namespace mqdz::files {
namespace {

// Rows larger than this are refused before the loader allocates them: a header may promise any
// size, and the pixels of a copied image never come near it.
constexpr std::uint64_t kMaxPixels = 100'000'000;

struct SizeGate {
  bool refused = false;
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  if (std::uint64_t(width) * std::uint64_t(height) <= kMaxPixels) return;
  static_cast<SizeGate*>(data)->refused = true;
  // A zero size makes the loader stop before it allocates the image.
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

Expected<RgbaImage> decodePng(ByteView png) {
  const auto failed = [](const std::string& why) { return fail(_("PNG 解码失败: ") + why); };
  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type("png", &error);
  if (loader == nullptr) return failed(error->message);
  SizeGate gate;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &gate);
  const gboolean written = gdk_pixbuf_loader_write(loader, png.data(), png.size(), &error);
  // Closing also reports data that ends early; a loader that failed is closed all the same.
  const gboolean closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  if (gate.refused) return failed(_("图片尺寸过大"));
  if (!written || !closed) return failed(error != nullptr ? error->message : _("无法解码"));
  GdkPixbuf* loaded = gdk_pixbuf_loader_get_pixbuf(loader);  // owned by the loader
  if (loaded == nullptr) return failed(_("无法解码"));
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  if (pixbuf == nullptr) return failed(_("内存不足"));

  RgbaImage image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  const std::size_t rowBytes = std::size_t{image.width} * 4;
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  image.rgba.resize(rowBytes * image.height);
  for (std::size_t y = 0; y < image.height; ++y) {
    std::memcpy(image.rgba.data() + y * rowBytes, pixels + y * stride, rowBytes);
  }
  return image;
}

}  // namespace

Expected<RgbaImage> decodeClipboardPng(std::string_view base64) {
  Expected<Bytes> bytes = decodeBase64(base64);
  if (!bytes) return fail(_("图片数据解码失败: ") + bytes.error());
  if (bytes->empty()) return fail(_("图片数据为空"));
  return decodePng(*bytes);
}

}  // namespace mqdz::files
