#include "engine/encode/kept_exif.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <cstring>

#include "base/owned.h"
#include "engine/encode/jpeg_encode.h"

namespace mqdz {
namespace {

using ExifMemory = Owned<ExifMem, exif_mem_unref>;
using ExifRecord = Owned<ExifData, exif_data_unref>;

constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};

void removeAll(ExifContent* content) {
  while (content->count > 0) exif_content_remove_entry(content, content->entries[0]);
}

void removeTag(ExifContent* content, ExifTag tag) {
  if (ExifEntry* entry = exif_content_get_entry(content, tag)) {
    exif_content_remove_entry(content, entry);
  }
}

// A one-number entry set to `value` when its type can hold it; otherwise removed, as a size or
// turn that no longer holds is worse than none.
void setNumber(ExifContent* content, ExifTag tag, std::uint32_t value, ExifByteOrder order) {
  ExifEntry* entry = exif_content_get_entry(content, tag);
  if (!entry) return;
  if (entry->components == 1 && entry->format == EXIF_FORMAT_SHORT && entry->size >= 2 &&
      value <= 0xFFFF) {
    exif_set_short(entry->data, order, static_cast<ExifShort>(value));
  } else if (entry->components == 1 && entry->format == EXIF_FORMAT_LONG && entry->size >= 4) {
    exif_set_long(entry->data, order, value);
  } else if (entry->components == 1 && entry->format == EXIF_FORMAT_SLONG && entry->size >= 4 &&
             value <= 0x7FFFFFFF) {
    // Not what the standard says, but what some phones write.
    exif_set_slong(entry->data, order, static_cast<ExifSLong>(value));
  } else {
    exif_content_remove_entry(content, entry);
  }
}

// The record written out, or empty when it does not fit one marker. The buffer comes from the
// record's own allocator and goes back to it.
Bytes saved(ExifData* data, ExifMem* memory) {
  unsigned char* out = nullptr;
  unsigned int size = 0;
  exif_data_save_data(data, &out, &size);
  Bytes bytes;
  if (out && size > sizeof kExifHeader && size <= kMaxMarkerPayload) bytes.assign(out, out + size);
  exif_mem_free(memory, out);
  return bytes;
}

}  // namespace

ByteView findExifPayload(ByteView jpeg) {
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return {};
  std::size_t at = 2;
  while (at + 4 <= jpeg.size()) {
    if (jpeg[at] != 0xFF) return {};
    const std::uint8_t marker = jpeg[at + 1];
    if (marker == 0xFF) {  // fill byte before a marker
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return {};  // scan data or the end: no more headers
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
      at += 2;
      continue;
    }
    const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
    if (length < 2 || length > jpeg.size() - at - 2) return {};
    const ByteView payload = jpeg.subspan(at + 4, length - 2);
    if (marker == 0xE1 && payload.size() >= sizeof kExifHeader &&
        std::memcmp(payload.data(), kExifHeader, sizeof kExifHeader) == 0) {
      return payload;
    }
    at += 2 + length;
  }
  return {};
}

Bytes keptExif(ByteView sourceJpeg, Size output) {
  const ByteView payload = findExifPayload(sourceJpeg);
  if (payload.empty()) return {};
  const ExifMemory memory(exif_mem_new_default());
  if (!memory) return {};
  const ExifRecord data(exif_data_new_mem(memory.get()));
  if (!data) return {};
  // Read what is there and nothing more: no tags added to "fix" the record, unknown tags kept.
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  exif_data_load_data(data.get(), payload.data(), static_cast<unsigned int>(payload.size()));
  if (data->ifd[EXIF_IFD_0]->count == 0 && data->ifd[EXIF_IFD_EXIF]->count == 0) return {};

  // Where the picture was taken never leaves; with no GPS entries left libexif writes no pointer.
  removeAll(data->ifd[EXIF_IFD_GPS]);
  // The thumbnail shows the source as it was stored: unturned and at its old size.
  removeAll(data->ifd[EXIF_IFD_1]);
  exif_mem_free(memory.get(), data->data);
  data->data = nullptr;
  data->size = 0;

  const ExifByteOrder order = exif_data_get_byte_order(data.get());
  setNumber(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION, 1, order);
  const auto width = static_cast<std::uint32_t>(output.width);
  const auto height = static_cast<std::uint32_t>(output.height);
  setNumber(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_PIXEL_X_DIMENSION, width, order);
  setNumber(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_PIXEL_Y_DIMENSION, height, order);

  Bytes kept = saved(data.get(), memory.get());
  if (kept.empty()) {
    // A maker's note can be most of the record; the rest is worth keeping without it.
    removeTag(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_MAKER_NOTE);
    kept = saved(data.get(), memory.get());
  }
  return kept;
}

}  // namespace mqdz
