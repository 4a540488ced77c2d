#include "host/file_methods.h"

#include <gio/gio.h>

#include "files/clipboard_image.h"
#include "files/download_dir.h"
#include "files/load_files.h"
#include "files/reveal.h"
#include "files/save_compressed.h"
#include "files/save_overwrite.h"

namespace mqdz {
namespace {

// A loaded file as the page receives it. The bytes do not ride in the answer: 500 photos as
// base64 in one JSON text froze the view for seconds. `url` is the app:// address of the
// bytes, fetched once as binary; "" for an empty record and for a file without bytes.
struct WireInvoice {
  std::string id, name, mimeType, url;
  static constexpr auto fields() {
    return std::tuple{field("id", &WireInvoice::id), field("name", &WireInvoice::name),
                      field("mimeType", &WireInvoice::mimeType), field("url", &WireInvoice::url)};
  }
};

struct WireCompressedFile {
  std::string filename;
  Bytes content;
  static constexpr auto fields() {
    return std::tuple{field("filename", &WireCompressedFile::filename),
                      field("content", &WireCompressedFile::content)};
  }
};

struct WireOverwriteFile {
  std::string path;
  Bytes content;
  static constexpr auto fields() {
    return std::tuple{field("path", &WireOverwriteFile::path),
                      field("content", &WireOverwriteFile::content)};
  }
};

using ServeOnce = std::function<std::string(Bytes)>;

std::vector<WireInvoice> toWire(std::vector<files::InvoiceFileData> records,
                                const ServeOnce& serveOnce) {
  std::vector<WireInvoice> out;
  out.reserve(records.size());
  for (auto& r : records) {
    // An empty record (an unreadable file) has no name; a named empty file still gets its
    // address, so that the views list it and the engine can say why it fails.
    std::string url = r.name.empty() ? "" : serveOnce(std::move(r.content));
    out.push_back({std::move(r.id), std::move(r.name), std::move(r.mimeType), std::move(url)});
  }
  return out;
}

// Pasted files carry no source path: the page cannot overwrite them.
Json pasteAnswer(const files::ClipboardOffer& offer) {
  Json files = Json::array();
  for (const auto& uri : offer.uris) {
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (!path) continue;
    const std::string local = path;
    g_free(path);
    const files::InvoiceFileData record = files::readImageRecord(local);
    if (record.id.empty()) continue;
    files.push_back({{"name", record.name},
                     {"mimeType", record.mimeType},
                     {"content", encodeBase64(record.content)}});
  }
  Json images = Json::array();
  if (offer.png) {
    images.push_back({{"mimeType", "image/png"}, {"content", encodeBase64(*offer.png)}});
  }
  return {{"files", files}, {"images", images}};
}

}  // namespace

void addFileMethods(MethodTable& table, std::shared_ptr<App> app,
                    std::shared_ptr<files::HandedOutPaths> handedOut, DesktopServices desktop) {
  table["OpenImageFiles"] = {
      bindMethod([app, handedOut, pick = desktop.pickFiles,
                  serve = desktop.serveOnce]() -> Expected<std::vector<WireInvoice>> {
        app->ctx();  // the dialog needs the started window
        auto paths = pick();
        if (!paths) return paths.failure();
        if (paths->empty()) return std::vector<WireInvoice>{};
        return toWire(files::loadImageFiles(*paths, *handedOut), serve);
      })};
  table["LoadImageFiles"] = {
      bindMethod([handedOut, serve = desktop.serveOnce](std::vector<std::string> paths) {
        return toWire(files::loadImageFiles(paths, *handedOut), serve);
      })};
  table["SaveCompressedImages"] = {
      bindMethod([](std::vector<WireCompressedFile> wire) -> Expected<std::vector<std::string>> {
        std::vector<files::CompressedFile> list;
        for (auto& f : wire) list.push_back({std::move(f.filename), std::move(f.content)});
        return files::saveCompressedImages(list, files::workingDirOrDot(),
                                           files::revealInFileManager);
      })};
  table["SaveOverwriteImages"] = {bindMethod(
      [handedOut](std::vector<WireOverwriteFile> wire) -> Expected<std::vector<std::string>> {
        std::vector<files::OverwriteFile> list;
        for (auto& f : wire) list.push_back({std::move(f.path), std::move(f.content)});
        return files::saveOverwriteImages(list, *handedOut);
      })};
  table["CopyImageToClipboard"] = {
      bindMethod([put = desktop.putImage](std::string base64Png) -> Status {
        auto image = files::decodeClipboardPng(base64Png);
        if (!image) return image.failure();
        return put(files::rgba8Of(*image), image->width, image->height);
      })};
  table["ReadClipboardPaste"] = {
      bindMethod([read = desktop.readClipboard]() -> Json { return pasteAnswer(read()); })};
}

}  // namespace mqdz
