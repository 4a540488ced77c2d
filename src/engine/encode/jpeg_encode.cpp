#include "engine/encode/jpeg_encode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>

// mozjpeg's own headers (their folder is given to this file alone), with its symbols as renamed in
// its static library; the decoder uses the system's libjpeg-turbo under the usual names.
// clang-format off
#include <mozjpeg_names.h>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include "base/translate.h"
#include "engine/libjpeg/error_trap.h"

namespace mqdz {
namespace {

constexpr std::size_t kMinOutputRoom = 64 * 1024;

void silence(j_common_ptr, int) {}

// A libjpeg destination that writes straight into `out`, so the finished file is never copied.
// `manager` comes first: libjpeg hands back a pointer to it.
struct BytesDestination {
  jpeg_destination_mgr manager;
  Bytes* out;
};

// Points libjpeg at the room after the first `used` bytes, doubling `out` first. False when
// memory runs out; never throws, as it runs inside libjpeg.
bool grow(BytesDestination& dest, std::size_t used) {
  Bytes& out = *dest.out;
  try {
    out.resize(std::max(out.size() * 2, kMinOutputRoom));
  } catch (const std::bad_alloc&) {
    return false;
  }
  dest.manager.next_output_byte = out.data() + used;
  dest.manager.free_in_buffer = out.size() - used;
  return true;
}

void initDestination(j_compress_ptr cinfo) {
  auto& dest = *reinterpret_cast<BytesDestination*>(cinfo->dest);
  if (!grow(dest, 0)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
}

// libjpeg calls this only with the whole room filled.
boolean emptyDestination(j_compress_ptr cinfo) {
  auto& dest = *reinterpret_cast<BytesDestination*>(cinfo->dest);
  if (!grow(dest, dest.out->size())) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
  auto& dest = *reinterpret_cast<BytesDestination*>(cinfo->dest);
  dest.out->resize(dest.out->size() - dest.manager.free_in_buffer);
}

enum class Ended { kDone, kError, kStopped };

// Plain C state only between setjmp and longjmp: no destructors are skipped. `dest`, `next` and
// `exif` belong to the caller.
Ended compress(Size size, int quality, const JpegRowSource& next, ByteView exif,
               BytesDestination& dest, char* message) {
  jpeg_compress_struct cinfo;
  JpegErrorTrap trap;
  cinfo.err = trapErrors(trap, silence);
  if (setjmp(trap.jump)) {
    std::strcpy(message, trap.text);
    jpeg_destroy_compress(&cinfo);
    return Ended::kError;
  }
  jpeg_create_compress(&cinfo);
  dest.manager.init_destination = initDestination;
  dest.manager.empty_output_buffer = emptyDestination;
  dest.manager.term_destination = termDestination;
  cinfo.dest = &dest.manager;
  cinfo.image_width = static_cast<JDIMENSION>(size.width);
  cinfo.image_height = static_cast<JDIMENSION>(size.height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_RGBA;

  // The profile must be chosen before the defaults it governs; the quant table preset before
  // jpeg_set_quality, which builds the tables from it.
  jpeg_c_set_int_param(&cinfo, JINT_COMPRESS_PROFILE, JCP_MAX_COMPRESSION);
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, JCS_YCbCr);
  cinfo.arith_code = FALSE;
  cinfo.optimize_coding = TRUE;
  cinfo.smoothing_factor = 0;
  jpeg_c_set_bool_param(&cinfo, JBOOLEAN_TRELLIS_QUANT, TRUE);
  jpeg_c_set_bool_param(&cinfo, JBOOLEAN_USE_SCANS_IN_TRELLIS, FALSE);
  jpeg_c_set_bool_param(&cinfo, JBOOLEAN_TRELLIS_EOB_OPT, FALSE);
  jpeg_c_set_bool_param(&cinfo, JBOOLEAN_TRELLIS_Q_OPT, FALSE);
  jpeg_c_set_int_param(&cinfo, JINT_TRELLIS_NUM_LOOPS, 1);
  jpeg_c_set_int_param(&cinfo, JINT_BASE_QUANT_TBL_IDX, 3);
  jpeg_set_quality(&cinfo, quality, FALSE);
  jpeg_simple_progression(&cinfo);

  jpeg_start_compress(&cinfo, TRUE);
  if (!exif.empty()) {
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
  }
  const auto stride = static_cast<std::size_t>(size.width) * 4;
  while (cinfo.next_scanline < cinfo.image_height) {
    const int count = static_cast<int>(
        std::min<JDIMENSION>(kJpegBandRows, cinfo.image_height - cinfo.next_scanline));
    const std::uint8_t* band = next(count);
    if (!band) {
      jpeg_destroy_compress(&cinfo);
      return Ended::kStopped;
    }
    for (int i = 0; i < count; ++i) {
      JSAMPROW row = const_cast<JSAMPROW>(band + static_cast<std::size_t>(i) * stride);
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return Ended::kDone;
}

}  // namespace

Expected<Bytes> encodeJpegRows(Size size, int quality, const JpegRowSource& next,
                               std::size_t sizeHint, ByteView exif) {
  if (size.width < 1 || size.height < 1) return fail(_("JPEG 编码失败: 图片尺寸无效"));
  if (exif.size() > kMaxMarkerPayload) return fail(_("JPEG 编码失败: EXIF 数据过大"));
  Bytes out;
  out.reserve(std::max(sizeHint, kMinOutputRoom));
  BytesDestination dest{};
  dest.out = &out;
  char message[JMSG_LENGTH_MAX] = {};
  switch (compress(size, quality, next, exif, dest, message)) {
    case Ended::kDone:
      return out;
    case Ended::kStopped:
      return fail(_(kJpegInputStopped));
    case Ended::kError:
      break;
  }
  return fail(std::string(_("JPEG 编码失败: ")) + message);
}

Expected<Bytes> encodeJpeg(const Pixels& pixels, int quality, ByteView exif) {
  if (pixels.width < 1 || pixels.height < 1 ||
      pixels.rgba.size() < static_cast<std::size_t>(pixels.width) * pixels.height * 4) {
    return fail(_("JPEG 编码失败: 图片尺寸无效"));
  }
  const std::size_t stride = static_cast<std::size_t>(pixels.width) * 4;
  std::size_t row = 0;
  return encodeJpegRows(
      Size{pixels.width, pixels.height}, quality,
      [&](int count) {
        const std::uint8_t* band = pixels.rgba.data() + row * stride;
        row += static_cast<std::size_t>(count);
        return band;
      },
      0, exif);
}

}  // namespace mqdz
