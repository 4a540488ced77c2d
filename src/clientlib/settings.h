#pragma once

#include <string>

namespace mqdz::client {

// What the user chose in the settings panel. Every default keeps the program as it was before
// there were settings. Plain value; its owner decides the threads.
struct Settings {
  int jpegQuality = 70;         // mozjpeg quality, 1-100
  int pngQuality = 100;         // libimagequant's highest quality, 0-100
  int gifColors = 256;          // gifsicle's colour limit, 2-256
  int maxEdge = 0;              // longest side in pixels, 16-65535; 0 leaves the size alone
  bool keepMetadata = false;    // JPEG output keeps the source's EXIF but its GPS tags
  bool keepFolders = false;     // export keeps each file's folders below the folder it came in
  std::string exportFolder;     // absolute path; "" is the download folder below the working dir
  bool trashOriginals = false;  // an overwrite moves the original to the desktop trash
  int minSaving = 0;            // a result must save more than this percentage, 0-99
  std::string outputFormat = "keep";  // JPEG and PNG results as "keep", "webp" or "avif"
  int webpQuality = 75;               // libwebp quality for a WebP result, 0-100
  int avifQuality = 60;               // quality of an AVIF result, 0-100
  std::string language = "auto";      // "auto" follows the system; "zh" or "en" picks one

  bool operator==(const Settings&) const = default;
};

}  // namespace mqdz::client
