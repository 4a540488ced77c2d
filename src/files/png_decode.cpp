#include "files/png_decode.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace mqdz::files {
namespace {

// Deflate cannot expand data by more than about 1032 times, so a header promising more pixel
// bytes than that is a lie; refusing it keeps a tiny file from asking for gigabytes.
constexpr std::uint64_t kMaxInflation = 1032;

// Everything libpng's callbacks touch. Plain data, because libpng leaves by longjmp.
struct Session {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t offset = 0;
  char message[256] = {};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t minimumDataBytes = 0;
};

void onError(png_structp png, png_const_charp message) {
  auto* session = static_cast<Session*>(png_get_error_ptr(png));
  std::snprintf(session->message, sizeof session->message, "%s", message);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readData(png_structp png, png_bytep out, png_size_t length) {
  auto* session = static_cast<Session*>(png_get_io_ptr(png));
  if (session->size - session->offset < length) png_error(png, "unexpected end of data");
  std::memcpy(out, session->data + session->offset, length);
  session->offset += length;
}

// Reads the header. No C++ objects live in here or in the functions below that call libpng,
// so a longjmp out of it skips nothing.
bool readHeader(Session& s) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_read_fn(s.png, &s, readData);
  // Memory is bounded by kMaxInflation instead of libpng's fixed size limits.
  png_set_user_limits(s.png, 0x7fffffff, 0x7fffffff);
  png_read_info(s.png, s.info);
  s.width = png_get_image_width(s.png, s.info);
  s.height = png_get_image_height(s.png, s.info);
  const std::uint64_t bitsPerPixel =
      std::uint64_t{png_get_channels(s.png, s.info)} * png_get_bit_depth(s.png, s.info);
  const std::uint64_t eighths = std::uint64_t{s.width} * s.height / 8;
  s.minimumDataBytes = eighths > UINT64_MAX / 64 ? UINT64_MAX : eighths * bitsPerPixel;
  return true;
}

// Asks libpng for 16-bit RGBA whatever the file holds.
bool setTransforms(Session& s) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  const png_byte colorType = png_get_color_type(s.png, s.info);
  png_set_expand(s.png);
  png_set_expand_16(s.png);
  png_set_gray_to_rgb(s.png);
  if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(s.png, s.info, PNG_INFO_tRNS)) {
    png_set_add_alpha(s.png, 0xffff, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  if (png_get_rowbytes(s.png, s.info) != std::uint64_t{s.width} * 8) {
    png_error(s.png, "unsupported pixel layout");
  }
  return true;
}

bool readRows(Session& s, png_bytepp rows) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_read_image(s.png, rows);
  png_read_end(s.png, nullptr);
  return true;
}

// libpng hands out big-endian samples; turn them into numbers in place.
void samplesFromBigEndian(std::vector<std::uint16_t>& samples) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(samples.data());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::uint16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
  }
}

class SessionGuard {
 public:
  explicit SessionGuard(Session& s) : s_(s) {}
  ~SessionGuard() { png_destroy_read_struct(&s_.png, s_.info ? &s_.info : nullptr, nullptr); }
  SessionGuard(const SessionGuard&) = delete;
  SessionGuard& operator=(const SessionGuard&) = delete;

 private:
  Session& s_;
};

}  // namespace

Expected<Rgba64Image> decodePng(ByteView bytes) {
  Session s;
  s.data = bytes.data();
  s.size = bytes.size();
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, onError, onWarning);
  if (s.png == nullptr) return fail("out of memory");
  SessionGuard guard(s);
  s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) return fail("out of memory");

  if (!readHeader(s)) return fail(s.message);
  if (s.minimumDataBytes > bytes.size() * kMaxInflation + 1024) {
    return fail("image data too small for its size");
  }
  if (!setTransforms(s)) return fail(s.message);
  Rgba64Image image;
  image.width = s.width;
  image.height = s.height;
  std::vector<png_bytep> rows;
  try {
    image.samples.resize(std::size_t{s.width} * s.height * 4);
    rows.resize(s.height);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
  auto* base = reinterpret_cast<png_bytep>(image.samples.data());
  for (std::uint32_t y = 0; y < s.height; ++y) rows[y] = base + std::size_t{y} * s.width * 8;
  if (!readRows(s, rows.data())) return fail(s.message);
  samplesFromBigEndian(image.samples);
  return image;
}

}  // namespace mqdz::files
