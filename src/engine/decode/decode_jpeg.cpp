#include "engine/decode/decode_jpeg.h"

#include <jerror.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/translate.h"
#include "engine/decode/color_profile.h"
#include "engine/decode/exif_orientation.h"
#include "engine/libjpeg/error_trap.h"

namespace mqdz {

namespace {

// TurboJPEG uses the same limit: real progressive files have about a dozen scans, while a
// hostile file can make the decoder walk the whole image once per scan at a few bytes each.
constexpr int kMaxScans = 500;

constexpr const char* kNoMemory = N_("内存不足，无法解码图片");

// How the decode ended; kError is the trap's own stop for a fatal libjpeg error.
enum class Stop { kNone, kError, kCorrupt, kTooManyScans, kRefused };

// What the libjpeg pass learns. The caller owns it, so that the frame holding setjmp keeps no
// object with a destructor for longjmp to skip.
struct JpegRead {
  Pixels pixels;  // stored orientation, 4 bytes per pixel; grey sits packed at the front
  Bytes row;      // the row being decoded
  J_COLOR_SPACE space = JCS_UNKNOWN;
  bool adobe = false;
  Bytes icc;
  int orientation = 1;
  std::string refusal;
};

[[noreturn]] void stopWith(j_common_ptr cinfo, Stop stop) {
  jumpBack(cinfo, static_cast<int>(stop));
}

// These say something odd about the markers, not about the pixels.
bool isHarmless(int code) {
  return code == JWRN_ADOBE_XFORM || code == JWRN_EXTRANEOUS_DATA || code == JWRN_JFIF_MAJOR;
}

// Any other warning means damaged entropy data, which libjpeg would paper over with made-up
// (usually grey) pixels.
void onMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  if (!isHarmless(cinfo->err->msg_code)) stopWith(cinfo, Stop::kCorrupt);
  cinfo->err->num_warnings++;
}

void onProgress(j_common_ptr cinfo) {
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
    stopWith(cinfo, Stop::kTooManyScans);
  }
}

// libjpeg's side of one decode. Its owner keeps it at one address (libjpeg points into it) and
// destroys it; plain data, so the frames holding setjmp skip no destructor.
struct JpegSession {
  jpeg_decompress_struct cinfo;
  jpeg_progress_mgr progress;
  JpegErrorTrap errors;
};

// Frees whatever libjpeg still holds; safe on a session never created or already destroyed.
struct DestroySession {
  void operator()(JpegSession* session) const {
    jpeg_destroy_decompress(&session->cinfo);
    delete session;
  }
};
using SessionPtr = std::unique_ptr<JpegSession, DestroySession>;

SessionPtr newSession() {
  SessionPtr session(new JpegSession{});
  session->cinfo.err = trapErrors(session->errors, onMessage);
  session->progress.progress_monitor = onProgress;
  return session;
}

bool startsWith(const jpeg_marker_struct& marker, const char* tag, std::size_t length) {
  return marker.data_length >= length && std::memcmp(marker.data, tag, length) == 0;
}

// The APP2 ICC_PROFILE chunks joined in sequence order; empty when there are none or they do
// not add up (a gap, a repeat, disagreeing counts).
Bytes iccProfile(jpeg_saved_marker_ptr markers) {
  constexpr std::size_t kHeader = 14;  // "ICC_PROFILE\0", sequence number, chunk count
  std::array<jpeg_saved_marker_ptr, 256> chunks{};
  int count = 0;
  for (jpeg_saved_marker_ptr m = markers; m; m = m->next) {
    if (m->marker != JPEG_APP0 + 2 || !startsWith(*m, "ICC_PROFILE", 12) ||
        m->data_length < kHeader) {
      continue;
    }
    const int sequence = m->data[12], total = m->data[13];
    if (total == 0 || sequence == 0 || sequence > total || (count != 0 && total != count) ||
        chunks[sequence]) {
      return {};
    }
    count = total;
    chunks[sequence] = m;
  }
  Bytes profile;
  for (int sequence = 1; sequence <= count; ++sequence) {
    if (!chunks[sequence]) return {};
    const jpeg_saved_marker_ptr m = chunks[sequence];
    profile.insert(profile.end(), m->data + kHeader, m->data + m->data_length);
  }
  return profile;
}

int orientation(jpeg_saved_marker_ptr markers) {
  for (jpeg_saved_marker_ptr m = markers; m; m = m->next) {
    if (m->marker == JPEG_APP0 + 1 && startsWith(*m, "Exif\0", 6)) {
      return exifOrientation(ByteView(m->data, m->data_length));
    }
  }
  return 1;
}

// What the header alone tells.
struct JpegHeader {
  JDIMENSION width = 0;
  JDIMENSION height = 0;
  int orientation = 1;
};

// Picks the output colour space, gates the size and takes what it needs from the markers.
// Returns normally in every case, so its temporaries never meet a longjmp.
bool acceptHeader(jpeg_decompress_struct& cinfo, JpegRead& read) {
  try {
    read.space = cinfo.jpeg_color_space;
    read.adobe = cinfo.saw_Adobe_marker;
    switch (cinfo.jpeg_color_space) {
      case JCS_GRAYSCALE:
        cinfo.out_color_space = JCS_GRAYSCALE;
        break;
      case JCS_YCbCr:
      case JCS_RGB:
        cinfo.out_color_space = JCS_EXT_RGBA;
        break;
      case JCS_CMYK:
      case JCS_YCCK:
        cinfo.out_color_space = JCS_CMYK;
        break;
      default:
        read.refusal = fillIn(_("不支持的 JPEG 颜色空间 (%1 个颜色分量)"),
                              {std::to_string(cinfo.num_components)});
        return false;
    }
    if (const Status size = checkDecodedSize(cinfo.output_width, cinfo.output_height); !size) {
      read.refusal = size.error();
      return false;
    }
    read.pixels.width = static_cast<int>(cinfo.output_width);
    read.pixels.height = static_cast<int>(cinfo.output_height);
    read.icc = iccProfile(cinfo.marker_list);
    read.orientation = orientation(cinfo.marker_list);
    return true;
  } catch (const std::bad_alloc&) {
    read.refusal = _(kNoMemory);
    return false;
  }
}

// Reads the header and accepts it, or refuses. Only plain data lives in this frame.
bool openJpeg(ByteView bytes, int scaleDenom, JpegSession& session, JpegRead& read) {
  jpeg_decompress_struct& cinfo = session.cinfo;
  if (setjmp(session.errors.jump)) return false;
  jpeg_create_decompress(&cinfo);
  cinfo.progress = &session.progress;
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(scaleDenom);
  jpeg_calc_output_dimensions(&cinfo);
  if (!acceptHeader(cinfo, read)) {
    session.errors.stop = static_cast<int>(Stop::kRefused);
    return false;
  }
  return true;
}

// Only plain data lives in this frame.
bool startJpeg(JpegSession& session) {
  if (setjmp(session.errors.jump)) return false;
  jpeg_start_decompress(&session.cinfo);
  return true;
}

// Decodes the next `count` rows to `out`, `stride` bytes apart; after the last row it runs the
// end-of-data checks and frees the decoder's buffers. Only plain data lives in this frame.
bool readRows(JpegSession& session, std::uint8_t* out, std::size_t stride, int count) {
  jpeg_decompress_struct& cinfo = session.cinfo;
  if (setjmp(session.errors.jump)) return false;
  for (int i = 0; i < count; ++i) {
    JSAMPROW row = out + static_cast<std::size_t>(i) * stride;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) ERREXIT(&cinfo, JERR_INPUT_EOF);
  }
  if (cinfo.output_scanline == cinfo.output_height) {
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
  }
  return true;
}

// Samples per decoded pixel: grey arrives as one, everything else as four.
std::size_t decodedStride(const JpegRead& read) {
  return static_cast<std::size_t>(read.pixels.width) * (read.space == JCS_GRAYSCALE ? 1 : 4);
}

// Grey decodes to one byte per pixel at the front of the RGBA buffer; spread it from the back
// so nothing is overwritten before it is read.
void expandGrey(std::span<std::uint8_t> samples) {
  for (std::size_t i = samples.size() / 4; i-- > 0;) {
    const std::uint8_t v = samples[i];
    samples[i * 4] = v;
    samples[i * 4 + 1] = v;
    samples[i * 4 + 2] = v;
    samples[i * 4 + 3] = 255;
  }
}

// Without a profile: each ink takes its share of light away.
void cmykToRgba(std::span<std::uint8_t> samples, bool inverted) {
  for (std::size_t at = 0; at + 4 <= samples.size(); at += 4) {
    unsigned light[4];
    for (int c = 0; c < 4; ++c) light[c] = inverted ? samples[at + c] : 255u - samples[at + c];
    for (int c = 0; c < 3; ++c) {
      samples[at + c] = static_cast<std::uint8_t>((light[c] * light[3] + 127) / 255);
    }
    samples[at + 3] = 255;
  }
}

SampleLayout layoutOf(const JpegRead& read) {
  switch (read.space) {
    case JCS_GRAYSCALE:
      return SampleLayout::kGreyRgba;
    case JCS_CMYK:
    case JCS_YCCK:
      // An Adobe marker means Photoshop's inverted CMYK; YCCK always carries one.
      return read.adobe ? SampleLayout::kCmykInverted : SampleLayout::kCmyk;
    default:
      return SampleLayout::kRgba;
  }
}

// Decoded samples (grey packed at the front, RGBA or CMYK at 4 bytes a pixel) to sRGB RGBA in
// place, through `conversion` where the embedded profile gave one. Works on any run of whole
// rows, so a picture may go through band by band.
void toSrgb(const JpegRead& read, const std::optional<SrgbConversion>& conversion,
            std::span<std::uint8_t> samples) {
  if (read.space == JCS_GRAYSCALE) expandGrey(samples);
  if (conversion) {
    applySrgbConversion(*conversion, samples);
  } else if (read.space == JCS_CMYK || read.space == JCS_YCCK) {
    cmykToRgba(samples, read.adobe);
  }
}

std::string failureText(const JpegErrorTrap& errors, const JpegRead& read) {
  switch (static_cast<Stop>(errors.stop)) {
    case Stop::kCorrupt:
      return std::string(_("JPEG 文件不完整或已损坏: ")) + errors.text;
    case Stop::kTooManyScans:
      return fillIn(_("JPEG 文件的扫描段超过 %1 个，文件可能已损坏"), {std::to_string(kMaxScans)});
    case Stop::kRefused:
      return read.refusal;
    default:
      return std::string(_("JPEG 解码失败: ")) + errors.text;
  }
}

// Only plain data lives in this frame; see JpegRead.
bool readJpegHeader(ByteView bytes, JpegHeader& header, JpegErrorTrap& errors) {
  jpeg_decompress_struct cinfo{};
  cinfo.err = trapErrors(errors, onMessage);
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  header.width = cinfo.image_width;
  header.height = cinfo.image_height;
  header.orientation = orientation(cinfo.marker_list);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

Expected<Size> readJpegShownSize(ByteView bytes) {
  JpegHeader header;
  JpegErrorTrap errors{};
  if (!readJpegHeader(bytes, header, errors))
    return fail(std::string(_("JPEG 解码失败: ")) + errors.text);
  if (const Status size = checkDecodedSize(header.width, header.height); !size)
    return size.failure();
  const bool turned = header.orientation >= 5 && header.orientation <= 8;
  const int w = static_cast<int>(header.width), h = static_cast<int>(header.height);
  return turned ? Size{h, w} : Size{w, h};
}

bool looksLikeJpeg(ByteView bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

Expected<Pixels> decodeJpegBytes(ByteView bytes, int scaleDenom) {
  if (scaleDenom != 1 && scaleDenom != 2 && scaleDenom != 4 && scaleDenom != 8) scaleDenom = 1;
  JpegRead read;
  const SessionPtr session = newSession();
  if (!openJpeg(bytes, scaleDenom, *session, read)) return fail(failureText(session->errors, read));
  const std::size_t stride = decodedStride(read);
  try {
    // Rows are appended as they decode instead of going into a buffer cleared first: a file
    // that breaks off early touches no more memory than it filled.
    read.pixels.rgba.reserve(std::size_t{session->cinfo.output_width} *
                             session->cinfo.output_height * 4);
    read.row.resize(stride);
  } catch (const std::bad_alloc&) {
    return fail(_(kNoMemory));
  }
  if (!startJpeg(*session)) return fail(failureText(session->errors, read));
  for (int y = 0; y < read.pixels.height; ++y) {
    if (!readRows(*session, read.row.data(), stride, 1)) {
      return fail(failureText(session->errors, read));
    }
    read.pixels.rgba.insert(read.pixels.rgba.end(), read.row.begin(), read.row.end());
  }
  // Grey arrived at one byte per pixel; within the reserved room, so nothing moves.
  read.pixels.rgba.resize(static_cast<std::size_t>(read.pixels.width) *
                          static_cast<std::size_t>(read.pixels.height) * 4);
  toSrgb(read, prepareSrgbConversion(read.icc, layoutOf(read)), read.pixels.rgba);
  return applyOrientation(std::move(read.pixels), read.orientation);
}

struct JpegRowReader::State {
  SessionPtr session = newSession();
  JpegRead read;
  std::optional<SrgbConversion> conversion;
  int nextRow = 0;
  bool started = false;
  std::string failure;  // once set, every later read fails with it
};

JpegRowReader::JpegRowReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
JpegRowReader::JpegRowReader(JpegRowReader&&) noexcept = default;
JpegRowReader& JpegRowReader::operator=(JpegRowReader&&) noexcept = default;
JpegRowReader::~JpegRowReader() = default;

Expected<JpegRowReader> JpegRowReader::open(ByteView bytes) {
  auto state = std::make_unique<State>();
  if (!openJpeg(bytes, 1, *state->session, state->read)) {
    return fail(failureText(state->session->errors, state->read));
  }
  state->conversion = prepareSrgbConversion(state->read.icc, layoutOf(state->read));
  return JpegRowReader(std::move(state));
}

Size JpegRowReader::size() const {
  return Size{state_->read.pixels.width, state_->read.pixels.height};
}

int JpegRowReader::orientation() const {
  return state_->read.orientation;
}

Status JpegRowReader::read(std::span<std::uint8_t> rows, int count) {
  State& s = *state_;
  if (!s.failure.empty()) return fail(s.failure);
  if (count == 0) return okStatus();
  const std::size_t stride = decodedStride(s.read);
  const std::size_t rgbaStride = static_cast<std::size_t>(s.read.pixels.width) * 4;
  if (count < 0 || count > s.read.pixels.height - s.nextRow ||
      rows.size() < rgbaStride * static_cast<std::size_t>(count)) {
    s.failure = _("JPEG 解码失败: 行数超出图片");
    return fail(s.failure);
  }
  if (!s.started && !startJpeg(*s.session)) {
    s.failure = failureText(s.session->errors, s.read);
    return fail(s.failure);
  }
  s.started = true;
  if (!readRows(*s.session, rows.data(), stride, count)) {
    s.failure = failureText(s.session->errors, s.read);
    return fail(s.failure);
  }
  s.nextRow += count;
  toSrgb(s.read, s.conversion, rows.first(rgbaStride * static_cast<std::size_t>(count)));
  return okStatus();
}

}  // namespace mqdz
