#include "engine/encode/jpeg_encode.h"

#include <cstdlib>
#include <cstring>

// mozjpeg's own headers (their folder is given to this file alone), with its symbols as renamed in
// its static library; the decoder uses the system's libjpeg-turbo under the usual names.
// clang-format off
#include <mozjpeg_names.h>
#include <jpeglib.h>
// clang-format on
#include "engine/libjpeg/error_trap.h"

namespace mqdz {
namespace {

void silence(j_common_ptr, int) {}

// Plain C state only between setjmp and longjmp: no destructors are skipped.
// On success *out is a malloc'ed buffer owned by the caller.
bool compress(const Pixels& px, int quality, unsigned char** out, unsigned long* outSize,
              char* message) {
  jpeg_compress_struct cinfo;
  JpegErrorTrap trap;
  cinfo.err = trapErrors(trap, silence);
  if (setjmp(trap.jump)) {
    std::strcpy(message, trap.text);
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, out, outSize);
  cinfo.image_width = static_cast<JDIMENSION>(px.width);
  cinfo.image_height = static_cast<JDIMENSION>(px.height);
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
  const auto stride = static_cast<std::size_t>(px.width) * 4;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(px.rgba.data() + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

Expected<Bytes> encodeJpeg(const Pixels& pixels, int quality) {
  if (pixels.width < 1 || pixels.height < 1 ||
      pixels.rgba.size() < static_cast<std::size_t>(pixels.width) * pixels.height * 4) {
    return fail("JPEG 编码失败: 图片尺寸无效");
  }
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  char message[JMSG_LENGTH_MAX] = {};
  const bool ok = compress(pixels, quality, &buffer, &size, message);
  if (!ok) {
    std::free(buffer);
    return fail(std::string("JPEG 编码失败: ") + message);
  }
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

}  // namespace mqdz
