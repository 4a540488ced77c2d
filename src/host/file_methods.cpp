#include "host/file_methods.h"

#include "base/text.h"
#include "base/translate.h"
#include "files/clipboard_image.h"
#include "files/download_dir.h"
#include "files/load_files.h"
#include "files/path_addresses.h"
#include "files/path_text.h"
#include "files/save_compressed.h"
#include "files/save_overwrite.h"
#include "platform/reveal.h"
#include "platform/trash.h"

namespace mqdz {
namespace {

// A loaded file as the page receives it. The bytes do not ride in the answer: 500 photos as
// base64 in one JSON text froze the view for seconds. `url` is the app:// address of the
// bytes; "" for an empty record and for a file without bytes. A file held here (`ref` above 0)
// stays at its address until the page releases it, and goes to ProcessImage and MakeThumbnail
// by `ref`, so the page never has to fetch its bytes just to list and compress it. Otherwise
// the address answers once. `size` is the byte count.
struct InvoiceFileData {
  std::string id, name, mimeType, url;
  std::int64_t ref = 0;
  std::int64_t size = 0;
  static constexpr auto fields() {
    return std::tuple{field("id", &InvoiceFileData::id),
                      field("name", &InvoiceFileData::name),
                      field("mimeType", &InvoiceFileData::mimeType),
                      field("url", &InvoiceFileData::url),
                      field("ref", &InvoiceFileData::ref),
                      field("size", &InvoiceFileData::size)};
  }
};

// A result to save: bytes the host holds (`ref` above 0: an output, or a source kept as its
// own result), or its base64 `content`. `source` is the id of the file the item was loaded
// from ("" for pasted bytes); it only picks the host's own record of that file.
struct WireCompressedFile {
  std::string filename;
  Bytes content;
  std::int64_t ref = 0;
  std::string source;
  static constexpr auto fields() {
    return std::tuple{field("filename", &WireCompressedFile::filename),
                      field("content", &WireCompressedFile::content),
                      field("ref", &WireCompressedFile::ref),
                      field("source", &WireCompressedFile::source)};
  }
};

struct WireOverwriteFile {
  std::string path;
  Bytes content;
  std::int64_t ref = 0;
  std::string filename;  // the result's name; another extension writes it beside the source
  static constexpr auto fields() {
    return std::tuple{
        field("path", &WireOverwriteFile::path), field("content", &WireOverwriteFile::content),
        field("ref", &WireOverwriteFile::ref), field("filename", &WireOverwriteFile::filename)};
  }
};

// The bytes a result to save stands for; read before anything is written, so a source kept as
// its own result is read as it was given.
Expected<Bytes> contentOf(Bytes content, std::int64_t ref, const HeldImages& held) {
  if (ref == 0) return content;
  return held.find(ref);
}

// With kept folders, the folders between the folder the user dropped or picked and the file the
// result came from, as the host recorded them when it listed that file; "" (the top of the
// export folder) for a file given alone, pasted bytes and any source the host never handed out.
std::string relativeFolderOf(const std::string& source, bool keepFolders,
                             const files::HandedOutPaths& handedOut) {
  if (!keepFolders || source.empty()) return "";
  const std::optional<files::HandedOutFile> found = handedOut.find(files::pathFromWire(source));
  return found ? found->relativeFolder : "";
}

using ServeOnce = std::function<std::string(std::shared_ptr<const Bytes>)>;

// The page shows a held file straight from its address; an SVG renders only when typed as one,
// whatever type the system gave its extension.
std::string shownType(const std::string& name, const std::string& mimeType) {
  return lowerExtension(name) == ".svg" ? "image/svg+xml" : mimeType;
}

// Files listed by path: held here by path and version, so that no bytes are read until an
// engine, the detail view or a save needs them, and none stay in memory afterwards. With
// `handedOut`, each file's path becomes its record's id and may be written over; without it
// (a paste) the records carry no id.
std::vector<InvoiceFileData> heldToWire(const std::vector<files::ListedFile>& records,
                                        HeldImages& held, files::HandedOutPaths* handedOut) {
  std::vector<InvoiceFileData> out;
  out.reserve(records.size());
  for (const auto& r : records) {
    // An empty record (an unreadable file) has no name; a named empty file still gets its
    // address, so that the views list it and the engine can say why it fails.
    InvoiceFileData wire{"", r.name, r.mimeType, "", 0, static_cast<std::int64_t>(r.version.size)};
    if (handedOut != nullptr) wire.id = files::pathToWire(r.id);
    if (!r.name.empty()) {
      if (handedOut != nullptr) handedOut->remember(r.id, {r.version, r.root, r.relativeFolder});
      wire.ref = held.keepFile(r.id, r.version, shownType(r.name, r.mimeType));
      wire.url = HeldImages::address(wire.ref);
    }
    out.push_back(std::move(wire));
  }
  return out;
}

// Pasted files are held by path like dropped ones, but carry no source path: the page cannot
// overwrite them. Pasted image data has no file behind it and is served once.
Json pasteAnswer(platform::ClipboardOffer offer, HeldImages& held, const ServeOnce& serveOnce) {
  Json records = Json::array();
  for (InvoiceFileData& r :
       heldToWire(files::listImageFiles(files::localPathsFromUris(offer.uris)), held, nullptr)) {
    if (r.name.empty()) continue;
    records.push_back({{"name", r.name},
                       {"mimeType", r.mimeType},
                       {"url", r.url},
                       {"ref", r.ref},
                       {"size", r.size}});
  }
  Json images = Json::array();
  if (offer.png) {
    images.push_back({{"mimeType", "image/png"},
                      {"url", serveOnce(std::make_shared<const Bytes>(std::move(*offer.png)))}});
  }
  return {{"files", records}, {"images", images}};
}

// Paths from the page, as the file system knows them. Taken as they are: a name may begin or
// end with a blank, and the gate accepts only the very paths the host reported.
std::vector<std::string> pathsFromWire(const std::vector<std::string>& wire) {
  std::vector<std::string> paths;
  for (const std::string& text : wire) paths.push_back(files::pathFromWire(text));
  return paths;
}

}  // namespace

void addFileMethods(MethodTable& table, std::shared_ptr<App> app,
                    std::shared_ptr<files::HandedOutPaths> handedOut, DesktopServices desktop,
                    std::shared_ptr<HeldImages> held) {
  table["OpenImageFiles"] = {bindMethod(
      [app, handedOut, held, pick = desktop.pickFiles]() -> Expected<std::vector<InvoiceFileData>> {
        app->ctx();  // the dialog needs the started window
        auto paths = pick();
        if (!paths) return paths.failure();
        if (paths->empty()) return std::vector<InvoiceFileData>{};
        return heldToWire(files::listImageFiles(*paths), *held, handedOut.get());
      })};
  table["LoadImageFiles"] = {bindMethod(
      [handedOut, held](std::vector<std::string> wire) -> Expected<std::vector<InvoiceFileData>> {
        const std::vector<std::string> paths = pathsFromWire(wire);
        if (Status taken = handedOut->take(paths); !taken) return taken.failure();
        return heldToWire(files::listImageFiles(paths), *held, handedOut.get());
      })};
  table["SaveCompressedImages"] = {
      bindMethod([app, handedOut, held](
                     std::vector<WireCompressedFile> wire) -> Expected<std::vector<std::string>> {
        const client::Settings settings = app->settings().current();
        std::vector<files::CompressedFile> list;
        for (auto& f : wire) {
          auto content = contentOf(std::move(f.content), f.ref, *held);
          if (!content) return content.failure();
          list.push_back({std::move(f.filename), std::move(*content),
                          relativeFolderOf(f.source, settings.keepFolders, *handedOut)});
        }
        return files::saveCompressedImages(
            list, files::saveFolder(settings.exportFolder, files::workingDirOrDot()),
            platform::revealInFileManager);
      })};
  table["SaveOverwriteImages"] = {bindMethod([app, handedOut,
                                              held](std::vector<WireOverwriteFile> wire)
                                                 -> Expected<std::vector<std::string>> {
    std::vector<files::OverwriteFile> list;
    for (auto& f : wire) {
      auto content = contentOf(std::move(f.content), f.ref, *held);
      if (!content) return content.failure();
      list.push_back({files::pathFromWire(f.path), std::move(*content), f.filename});
    }
    // The items keep showing, cropping and saving what they were given; nothing is written
    // when that cannot be kept.
    for (const auto& f : list) {
      if (f.content.empty() || !handedOut->find(f.path)) continue;
      if (Status kept = held->keepOriginalsOf(f.path); !kept) {
        return fail(fillIn(_("覆盖文件失败 (%1): %2"), {files::lastElement(f.path), kept.error()}));
      }
    }
    const files::MoveToTrash toTrash =
        app->settings().current().trashOriginals ? platform::moveToTrash : nullptr;
    auto written = files::saveOverwriteImages(list, *handedOut, toTrash);
    if (written) {
      for (std::string& path : *written) path = files::pathToWire(path);
    }
    return written;
  })};
  table["CopyImageToClipboard"] = {
      bindMethod([put = desktop.putImage](std::string base64Png) -> Status {
        auto image = files::decodeClipboardPng(base64Png);
        if (!image) return image.failure();
        return put(std::move(image->rgba), image->width, image->height);
      })};
  table["ReadClipboardPaste"] = {
      bindMethod([read = desktop.readClipboard, serve = desktop.serveOnce, held]() -> Json {
        return pasteAnswer(read(), *held, serve);
      })};
}

}  // namespace mqdz
