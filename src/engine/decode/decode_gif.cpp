#include "engine/decode/decode_gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/owned.h"
#include "base/translate.h"
#include "engine/decode/exif_orientation.h"

namespace mqdz {

namespace {

struct GifSource {
  ByteView bytes;
  std::size_t at = 0;
};

// giflib treats a short read as the end of the file, which is how truncation shows up.
int onRead(GifFileType* gif, GifByteType* out, int length) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  const std::size_t wanted = length > 0 ? static_cast<std::size_t>(length) : 0;
  const std::size_t count = std::min(wanted, source->bytes.size() - source->at);
  std::memcpy(out, source->bytes.data() + source->at, count);
  source->at += count;
  return static_cast<int>(count);
}

void closeGif(GifFileType* gif) {
  int error = 0;
  DGifCloseFile(gif, &error);
}
using GifHandle = Owned<GifFileType, closeGif>;

Failure gifFailure(int error) {
  const char* text = GifErrorString(error);
  const std::string detail = text ? text : "error " + std::to_string(error);
  if (error == D_GIF_ERR_READ_FAILED || error == D_GIF_ERR_EOF_TOO_SOON) {
    return fail(_("GIF 文件不完整或已损坏: ") + detail);
  }
  return fail(_("GIF 解码失败: ") + detail);
}

// The frame row that arrives `index`-th: interlaced frames send rows 0, 8, 16…, then 4, 12…,
// then 2, 6…, then 1, 3….
int interlacedRow(int index, int height) {
  static constexpr int kStart[] = {0, 4, 2, 1};
  static constexpr int kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const int rows =
        height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (index < rows) return kStart[pass] + index * kStep[pass];
    index -= rows;
  }
  return height;
}

struct Placement {
  int left = 0;
  int top = 0;
  int transparent = NO_TRANSPARENT_COLOR;
  const ColorMapObject* colors = nullptr;
};

// Clipped to the canvas; indexes outside the colour map stay transparent like the
// transparent colour.
void drawRow(const GifPixelType* line, int lineWidth, int row, const Placement& at,
             Pixels& canvas) {
  const int y = at.top + row;
  if (y >= canvas.height || at.left >= canvas.width) return;
  const int width = std::min(lineWidth, canvas.width - at.left);
  std::uint8_t* out =
      canvas.rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width) +
                            static_cast<std::size_t>(at.left)) *
                               4;
  for (int x = 0; x < width; ++x, out += 4) {
    const int index = line[x];
    if (index == at.transparent || index >= at.colors->ColorCount) continue;
    const GifColorType& color = at.colors->Colors[index];
    out[0] = color.Red;
    out[1] = color.Green;
    out[2] = color.Blue;
    out[3] = 255;
  }
}

// Each LZW code is at least 2 bits and stands for at most 4096 pixels (the size of the code
// table), so the bytes left bound the pixels a frame can really hold. A frame claiming more is
// cut short; refusing it here spares a frame buffer of up to 256 MiB for a few bytes.
bool frameFitsInBytes(const GifImageDesc& frame, std::size_t bytesLeft) {
  const std::uint64_t claimed =
      static_cast<std::uint64_t>(frame.Width) * static_cast<std::uint64_t>(frame.Height);
  return claimed <= static_cast<std::uint64_t>(bytesLeft) * 4 * 4096;
}

Expected<Pixels> drawFirstFrame(GifFileType* gif, int transparent, std::size_t bytesLeft) {
  const GifImageDesc& frame = gif->Image;
  const bool noScreen = gif->SWidth <= 0 || gif->SHeight <= 0;
  Placement at;
  at.left = noScreen ? 0 : frame.Left;
  at.top = noScreen ? 0 : frame.Top;
  at.transparent = transparent;
  at.colors = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!at.colors) return fail(_("GIF 解码失败: 第一帧没有颜色表"));
  // The whole frame is decoded even where it is clipped, so it is gated like a picture.
  if (const Status size = checkDecodedSize(static_cast<std::uint64_t>(frame.Width),
                                           static_cast<std::uint64_t>(frame.Height));
      !size) {
    return size.failure();
  }
  if (!frameFitsInBytes(frame, bytesLeft)) return gifFailure(D_GIF_ERR_EOF_TOO_SOON);
  const std::uint64_t canvasWidth =
      static_cast<std::uint64_t>(noScreen ? frame.Width : gif->SWidth);
  const std::uint64_t canvasHeight =
      static_cast<std::uint64_t>(noScreen ? frame.Height : gif->SHeight);
  if (const Status size = checkDecodedSize(canvasWidth, canvasHeight); !size) {
    return size.failure();
  }
  // The frame is read before the canvas is made, into memory that is not cleared first: a
  // frame that breaks off touches no more than it read, however large the screen claims to be.
  const auto frameWidth = static_cast<std::size_t>(frame.Width);
  const std::unique_ptr<GifPixelType[]> indices(
      new GifPixelType[frameWidth * static_cast<std::size_t>(frame.Height)]);
  for (int i = 0; i < frame.Height; ++i) {
    const int row = frame.Interlace ? interlacedRow(i, frame.Height) : i;
    GifPixelType* line = indices.get() + static_cast<std::size_t>(row) * frameWidth;
    if (DGifGetLine(gif, line, frame.Width) == GIF_ERROR) return gifFailure(gif->Error);
  }
  Expected<Pixels> canvas = allocatePixels(canvasWidth, canvasHeight);
  if (!canvas) return canvas;
  for (int row = 0; row < frame.Height; ++row) {
    drawRow(indices.get() + static_cast<std::size_t>(row) * frameWidth, frame.Width, row, at,
            *canvas);
  }
  return canvas;
}

}  // namespace

bool looksLikeGif(ByteView bytes) {
  return bytes.size() >= 6 && (std::memcmp(bytes.data(), "GIF87a", 6) == 0 ||
                               std::memcmp(bytes.data(), "GIF89a", 6) == 0);
}

Expected<Pixels> decodeGifBytes(ByteView bytes) {
  GifSource source{bytes};
  int error = 0;
  const GifHandle gif(DGifOpen(&source, onRead, &error));
  if (!gif) return gifFailure(error);
  // A graphics control extension describes the image that follows it.
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return gifFailure(gif->Error);
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return gifFailure(gif->Error);
      return drawFirstFrame(gif.get(), transparent, bytes.size() - source.at);
    }
    if (type == TERMINATE_RECORD_TYPE) return fail(_("GIF 文件中没有图像"));
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return gifFailure(gif->Error);
    GraphicsControlBlock control;
    if (code == GRAPHICS_EXT_FUNC_CODE && block &&
        DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
      transparent = control.TransparentColor;
    }
    while (block) {
      if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return gifFailure(gif->Error);
    }
  }
}

}  // namespace mqdz
