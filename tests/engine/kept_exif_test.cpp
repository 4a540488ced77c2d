// Keeping a photo's EXIF: date and camera stay, where it was taken goes, and the orientation
// matches the pixels, which are already turned.
#include "engine/encode/kept_exif.h"

#include <gtest/gtest.h>
#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/owned.h"
#include "engine/decode/decode_jpeg.h"
#include "engine/decode/decode_pixels.h"
#include "engine/decode/exif_orientation.h"
#include "engine/encode/jpeg_encode.h"
#include "engine/pipeline/compress.h"
#include "support/test_files.h"

namespace mqdz {
namespace {

using ExifRecord = Owned<ExifData, exif_data_unref>;

constexpr char kModel[] = "Camera X1";
constexpr char kTaken[] = "2024:05:01 10:20:30";
constexpr char kPlace[] = "SECRET-PLACE";  // GPS map datum: must never reach an output

// Copies components times the format's size from value, so value must hold that many bytes,
// already in the record's byte order: three rationals are 3 * 8 = 24 bytes. The tag is an int
// because libexif defines the GPS tags as plain macros, outside the ExifTag enum.
void addEntry(ExifData* data, ExifIfd ifd, int tag, ExifFormat format, const void* value,
              unsigned long components) {
  ExifEntry* entry = exif_entry_new();
  entry->tag = static_cast<ExifTag>(tag);
  entry->format = format;
  entry->components = components;
  entry->size = exif_format_get_size(format) * static_cast<unsigned>(components);
  // The entry takes over this buffer and libexif frees it together with the entry, so it comes
  // from the C allocator and not from new.
  entry->data = static_cast<unsigned char*>(std::calloc(entry->size, 1));
  std::memcpy(entry->data, value, entry->size);
  exif_content_add_entry(data->ifd[ifd], entry);
  exif_entry_unref(entry);
}

void addShort(ExifData* data, ExifIfd ifd, int tag, ExifShort value) {
  unsigned char bytes[2];
  exif_set_short(bytes, exif_data_get_byte_order(data), value);
  addEntry(data, ifd, tag, EXIF_FORMAT_SHORT, bytes, 1);
}

// A pixel size as `format` (SHORT, LONG, or the SLONG some phones write).
void addSide(ExifData* data, int tag, int side, ExifFormat format) {
  unsigned char bytes[4];
  const ExifByteOrder order = exif_data_get_byte_order(data);
  if (format == EXIF_FORMAT_SHORT) {
    exif_set_short(bytes, order, static_cast<ExifShort>(side));
  } else if (format == EXIF_FORMAT_LONG) {
    exif_set_long(bytes, order, static_cast<ExifLong>(side));
  } else {
    exif_set_slong(bytes, order, side);
  }
  addEntry(data, EXIF_IFD_EXIF, tag, format, bytes, 1);
}

void addText(ExifData* data, ExifIfd ifd, int tag, const char* text) {
  addEntry(data, ifd, tag, EXIF_FORMAT_ASCII, text, std::strlen(text) + 1);
}

// An EXIF block as a camera with a GPS receiver writes it: model, orientation, date, pixel size
// (as `sideFormat`), a position and a small thumbnail, in `order`.
Bytes cameraExif(int orientation, Size stored, ExifByteOrder order, ExifFormat sideFormat) {
  const ExifRecord data(exif_data_new());
  // Has to come before the entries, because addShort and addSide ask the record for its order when
  // they encode a value.
  exif_data_set_byte_order(data.get(), order);
  addText(data.get(), EXIF_IFD_0, EXIF_TAG_MODEL, kModel);
  addShort(data.get(), EXIF_IFD_0, EXIF_TAG_ORIENTATION, static_cast<ExifShort>(orientation));
  addText(data.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, kTaken);
  addSide(data.get(), EXIF_TAG_PIXEL_X_DIMENSION, stored.width, sideFormat);
  addSide(data.get(), EXIF_TAG_PIXEL_Y_DIMENSION, stored.height, sideFormat);
  addText(data.get(), EXIF_IFD_GPS, EXIF_TAG_GPS_LATITUDE_REF, "N");
  unsigned char latitude[24];
  // Degrees, minutes and seconds as fractions: 48, 51 and 2964/100 = 29.64. At 8 bytes each they
  // land at offsets 0, 8 and 16 of the 24 byte buffer.
  const ExifRational parts[] = {{48, 1}, {51, 1}, {2964, 100}};
  for (int i = 0; i < 3; ++i) exif_set_rational(latitude + 8 * i, order, parts[i]);
  addEntry(data.get(), EXIF_IFD_GPS, EXIF_TAG_GPS_LATITUDE, EXIF_FORMAT_RATIONAL, latitude, 3);
  addText(data.get(), EXIF_IFD_GPS, EXIF_TAG_GPS_MAP_DATUM, kPlace);
  // A thumbnail: libexif writes its own IFD for it.
  const Bytes thumbnail = test::readFixture("decode/one_pixel.jpg");
  data->data = static_cast<unsigned char*>(std::malloc(thumbnail.size()));
  std::memcpy(data->data, thumbnail.data(), thumbnail.size());
  data->size = static_cast<unsigned>(thumbnail.size());

  unsigned char* out = nullptr;
  unsigned int size = 0;
  // libexif allocates the block and hands it to the caller, so it is copied and then freed. The
  // saved bytes open with the "Exif\0\0" header, which makes them a complete APP1 payload. If
  // saving gives nothing, out stays null, size stays 0 and the result is empty.
  exif_data_save_data(data.get(), &out, &size);
  Bytes bytes(out, out + size);
  std::free(out);
  return bytes;
}

// A smooth picture with a pattern, stored `size`.
Pixels scene(Size size) {
  Pixels pixels{size.width, size.height, {}};
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      pixels.rgba.push_back(static_cast<std::uint8_t>(x * 255 / size.width));
      pixels.rgba.push_back(static_cast<std::uint8_t>(y * 255 / size.height));
      pixels.rgba.push_back(static_cast<std::uint8_t>((x / 4 + y / 3) % 2 ? 220 : 30));
      pixels.rgba.push_back(255);
    }
  }
  return pixels;
}

// A camera's JPEG of `stored` pixels carrying cameraExif.
Bytes cameraJpeg(int orientation, Size stored, ExifByteOrder order = EXIF_BYTE_ORDER_INTEL,
                 ExifFormat sideFormat = EXIF_FORMAT_SHORT) {
  auto jpeg = encodeJpeg(scene(stored), 92, cameraExif(orientation, stored, order, sideFormat));
  EXPECT_TRUE(jpeg.ok());
  return jpeg.ok() ? *jpeg : Bytes{};
}

struct Segment {
  std::uint8_t marker;
  std::size_t at;      // where its FF is
  std::size_t length;  // the whole segment, marker included
};

// The marker segments before the first scan.
std::vector<Segment> headerSegments(const Bytes& jpeg) {
  std::vector<Segment> segments;
  // Starts after the two SOI bytes and needs four readable bytes, marker and length, before each
  // step. It ends at SOS, at a byte that isn't FF where a marker should be, or when the data runs
  // out.
  for (std::size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA;) {
    // The stored length is big-endian and counts itself but not the marker, so 2 is added: 00 0C
    // gives 2 + 12 = 14. Even a stored 0 moves on by 2, so the loop ends.
    const std::size_t length = 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    segments.push_back({jpeg[at + 1], at, length});
    at += length;
  }
  return segments;
}

// XMP uses the same marker as EXIF, so this counts both kinds. A result of 1 beside a found EXIF
// payload therefore means that no XMP segment is there either.
std::size_t countApp1(const Bytes& jpeg) {
  const auto segments = headerSegments(jpeg);
  return static_cast<std::size_t>(std::count_if(segments.begin(), segments.end(),
                                                [](const Segment& s) { return s.marker == 0xE1; }));
}

// Searches the raw bytes, so text left behind in the file is found even if no EXIF directory
// points to it any more.
bool contains(const Bytes& haystack, std::string_view needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

// Gives "" for a missing, empty or non-text entry, so a comparison with the expected text fails
// without a null access. The last byte, the NUL that addText stored, is cut off.
std::string textOf(ExifData* data, ExifIfd ifd, ExifTag tag) {
  ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], tag);
  if (!entry || entry->format != EXIF_FORMAT_ASCII || entry->size == 0) return "";
  return std::string(reinterpret_cast<const char*>(entry->data), entry->size - 1);
}

// Reads the entry by its own format, so a test needn't know whether a side was kept as SHORT, LONG
// or SLONG. -1 means no entry and -2 another format; neither can be mistaken for a size or an
// orientation.
long numberOf(ExifData* data, ExifIfd ifd, ExifTag tag) {
  ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], tag);
  if (!entry) return -1;
  const ExifByteOrder order = exif_data_get_byte_order(data);
  if (entry->format == EXIF_FORMAT_SHORT) return exif_get_short(entry->data, order);
  if (entry->format == EXIF_FORMAT_LONG)
    return static_cast<long>(exif_get_long(entry->data, order));
  if (entry->format == EXIF_FORMAT_SLONG) return exif_get_slong(entry->data, order);
  return -2;
}

// The tags IFD0 lists in a "Exif\0\0" payload, read by hand (libexif hides pointer tags).
std::vector<std::uint32_t> ifd0Tags(ByteView payload) {
  // Offsets inside the block count from the TIFF header, which follows the six bytes of
  // "Exif\0\0". The payload must hold a complete IFD0, so the test asserts first that one was
  // found.
  const ByteView tiff = payload.subspan(6);
  const bool big = tiff[0] == 'M';
  const auto u16 = [&](std::size_t at) -> std::uint32_t {
    return big ? (tiff[at] << 8 | tiff[at + 1]) : (tiff[at + 1] << 8 | tiff[at]);
  };
  const auto u32 = [&](std::size_t at) -> std::uint32_t {
    return big ? (u16(at) << 16 | u16(at + 2)) : (u16(at + 2) << 16 | u16(at));
  };
  // TIFF bytes 4 to 7 hold the offset of IFD0. A 2 byte count stands there, then entries of 12
  // bytes that begin with their tag, so the third tag is at ifd + 2 + 24.
  const std::size_t ifd = u32(4);
  std::vector<std::uint32_t> tags;
  for (std::uint32_t i = 0; i < u16(ifd); ++i) tags.push_back(u16(ifd + 2 + 12 * i));
  return tags;
}

// The record as written: libexif adds nothing of its own while reading.
ExifRecord loadExif(ByteView payload) {
  ExifRecord data(exif_data_new());
  // The option is on in a new record and has to be off before the load. With it on, libexif
  // corrects the record after reading, which would hide what the file really holds.
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(data.get(), payload.data(), static_cast<unsigned>(payload.size()));
  return data;
}

CompressOptions keeping(bool keepMetadata, int maxEdge = 0) {
  CompressOptions options;
  options.keepMetadata = keepMetadata;
  options.maxEdge = maxEdge;
  return options;
}

TEST(KeptExif, DateAndCameraStayGpsAndThumbnailGoOrientationIsUpright) {
  struct Case {
    const char* what;
    int orientation;
    Size stored;
    int maxEdge;
    Size output;
    ExifByteOrder order;
    ExifFormat sideFormat;
  };
  // Orientation 6 swaps the sides, so 40x24 becomes 24x40, and a longest side of 20 halves that to
  // 12x20. Orientation 3 is a half turn and keeps 40x24. The side formats vary so that rewriting
  // the pixel size is checked for each of them.
  const Case cases[] = {
      {"upright, streamed", 1, {40, 24}, 0, {40, 24}, EXIF_BYTE_ORDER_INTEL, EXIF_FORMAT_SHORT},
      {"turned, whole picture", 6, {40, 24}, 0, {24, 40}, EXIF_BYTE_ORDER_INTEL, EXIF_FORMAT_LONG},
      {"turned and scaled", 6, {40, 24}, 20, {12, 20}, EXIF_BYTE_ORDER_INTEL, EXIF_FORMAT_SLONG},
      {"big-endian", 3, {40, 24}, 0, {40, 24}, EXIF_BYTE_ORDER_MOTOROLA, EXIF_FORMAT_SLONG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes source = cameraJpeg(c.orientation, c.stored, c.order, c.sideFormat);
    // Without this check, the search of the output below would also pass for a source that had no
    // position in the first place.
    ASSERT_TRUE(contains(source, kPlace)) << "the source carries a position";
    auto out =
        compressByFormat({"photo.jpg", "image/jpeg", source}, keeping(true, c.maxEdge), nullptr);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_FALSE(contains(out->bytes, kPlace));

    // A view into out->bytes, so out has to stay alive and unchanged while payload is used,
    // including for the offset computed further down.
    const ByteView payload = findExifPayload(out->bytes);
    ASSERT_FALSE(payload.empty()) << "the output carries EXIF";
    EXPECT_EQ(countApp1(out->bytes), 1u);
    EXPECT_EQ(exifOrientation(payload), 1);
    // A pointer to an empty GPS directory would still pass the libexif count of 0 below, so the
    // pointer tag itself is looked for.
    const std::vector<std::uint32_t> tags = ifd0Tags(payload);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 0x8825u), 0) << "no GPS pointer";
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 0x8769u), 1) << "the EXIF block stays";

    const ExifRecord kept = loadExif(payload);
    ASSERT_TRUE(kept);
    EXPECT_EQ(textOf(kept.get(), EXIF_IFD_0, EXIF_TAG_MODEL), kModel);
    EXPECT_EQ(textOf(kept.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL), kTaken);
    EXPECT_EQ(kept->ifd[EXIF_IFD_GPS]->count, 0u);
    EXPECT_EQ(kept->ifd[EXIF_IFD_1]->count, 0u);
    EXPECT_EQ(kept->size, 0u) << "no thumbnail";
    EXPECT_EQ(numberOf(kept.get(), EXIF_IFD_0, EXIF_TAG_ORIENTATION), 1);
    EXPECT_EQ(numberOf(kept.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION), c.output.width);
    EXPECT_EQ(numberOf(kept.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION), c.output.height);

    // What a viewer shows agrees with the pixels: upright, at the output's size.
    auto shown = readJpegShownSize(out->bytes);
    ASSERT_TRUE(shown.ok()) << shown.error();
    EXPECT_EQ(shown->width, c.output.width);
    EXPECT_EQ(shown->height, c.output.height);

    // The only difference from an output without metadata is that one segment.
    auto plain =
        compressByFormat({"photo.jpg", "image/jpeg", source}, keeping(false, c.maxEdge), nullptr);
    ASSERT_TRUE(plain.ok()) << plain.error();
    EXPECT_EQ(countApp1(plain->bytes), 0u);
    // The segment starts 4 bytes before its payload, at its marker.
    const auto start = static_cast<std::size_t>(payload.data() - out->bytes.data()) - 4;
    Bytes without = out->bytes;
    without.erase(without.begin() + static_cast<std::ptrdiff_t>(start),
                  without.begin() + static_cast<std::ptrdiff_t>(start + 4 + payload.size()));
    // Equality also shows that keeping metadata changes neither the encoded picture nor the other
    // segments.
    EXPECT_TRUE(without == plain->bytes);
  }
}

TEST(KeptExif, NothingToKeepGivesTodaysBytes) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // The second case has a JPEG name over PNG bytes, the third a PNG name over a JPEG that does
  // carry EXIF. Asking to keep metadata must leave the output of both as it is without the option.
  const Case cases[] = {
      {"no_exif.jpg", test::readFixture("compress/photo_plain_96x64.jpg")},
      {"png_bytes.jpg", test::readFixture("pipeline/badge_60x40.png")},
      {"photo.png", cameraJpeg(1, {40, 24})},  // a PNG output carries no EXIF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto kept = compressByFormat({c.name, "", c.bytes}, keeping(true), nullptr);
    auto plain = compressByFormat({c.name, "", c.bytes}, {}, nullptr);
    ASSERT_TRUE(kept.ok()) << kept.error();
    ASSERT_TRUE(plain.ok()) << plain.error();
    EXPECT_TRUE(kept->bytes == plain->bytes);
  }
  // Without the option, a camera's EXIF is dropped as always.
  auto dropped = compressByFormat({"photo.jpg", "", cameraJpeg(6, {40, 24})}, {}, nullptr);
  ASSERT_TRUE(dropped.ok()) << dropped.error();
  EXPECT_EQ(countApp1(dropped->bytes), 0u);
  EXPECT_TRUE(findExifPayload(dropped->bytes).empty());
}

TEST(FindExifPayload, FindsTheExifSegmentAndNeverReadsPastTheEnd) {
  const Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
  const auto segment = [](std::uint8_t marker, const Bytes& payload) {
    Bytes out = {0xFF, marker, static_cast<std::uint8_t>((payload.size() + 2) >> 8),
                 static_cast<std::uint8_t>(payload.size() + 2)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
  };
  const auto join = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const Bytes soi = {0xFF, 0xD8};
  const Bytes sos = {0xFF, 0xDA, 0x00, 0x02};
  const Bytes jfif = segment(0xE0, {'J', 'F', 'I', 'F', 0});
  // The explicit length 29 takes in the NUL after the 28 characters, which a plain C string would
  // lose. The segment shares marker E1 with EXIF and is told apart by this header.
  const Bytes xmp = segment(0xE1, test::bytesOf(std::string("http://ns.adobe.com/xap/1.0/\0", 29)));
  Bytes cut = join({soi, segment(0xE1, exif)});
  // The file shrinks from 16 to 13 bytes, while the segment that starts at offset 2 still claims
  // 14 bytes and so reaches to 16.
  cut.resize(cut.size() - 3);
  struct Case {
    const char* what;
    Bytes jpeg;
    bool found;
  };
  // A length of 1 can't cover its own two bytes, and EXIF behind SOS is no longer a header
  // segment, so both give nothing. Extra FF bytes in front of a marker are padding and are
  // skipped, unlike the 00 in the garbage case.
  const Case cases[] = {
      {"right after SOI", join({soi, segment(0xE1, exif), sos}), true},
      {"after JFIF and XMP", join({soi, jfif, xmp, segment(0xE1, exif), sos}), true},
      {"fill bytes before the marker", join({soi, {0xFF, 0xFF}, segment(0xE1, exif)}), true},
      {"only XMP", join({soi, xmp, sos}), false},
      {"after the scan starts", join({soi, sos, segment(0xE1, exif)}), false},
      {"segment longer than the file", cut, false},
      {"length below 2", join({soi, {0xFF, 0xE1, 0x00, 0x01}, exif}), false},
      {"no SOI", join({segment(0xE1, exif)}), false},
      {"garbage between markers", join({soi, {0x00}, segment(0xE1, exif)}), false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    const ByteView found = findExifPayload(c.jpeg);
    EXPECT_EQ(!found.empty(), c.found) << c.what;
    if (c.found && !found.empty()) {
      EXPECT_TRUE(std::equal(found.begin(), found.end(), exif.begin(), exif.end())) << c.what;
    }
  }
}

TEST(KeptExif, ASourceWithoutReadableExifGivesNothing) {
  // The segment itself is well formed: its length 12 is 2 + 6 header bytes + 4 more. But "XX"
  // stands where the TIFF byte order mark II or MM belongs, so the record can't be read.
  const Bytes notTiff = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x0C, 'E', 'x',  'i',
                         'f',  0,    0,    'X',  'X',  0,    0,   0xFF, 0xD9};
  EXPECT_TRUE(keptExif(notTiff, {10, 10}).empty());
  EXPECT_TRUE(keptExif({}, {10, 10}).empty());
  EXPECT_TRUE(keptExif(test::readFixture("compress/photo_plain_96x64.jpg"), {96, 64}).empty());
}

}  // namespace
}  // namespace mqdz
