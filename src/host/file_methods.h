#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/handed_out_paths.h"
#include "host/app.h"
#include "host/bridge.h"
#include "host/held_images.h"
#include "platform/clipboard_offer.h"

namespace mqdz {

// The toolkit's part of the file services. Each function is called on a call thread and
// itself carries its work to the main thread and waits for it.
struct DesktopServices {
  std::function<Expected<std::vector<std::string>>()> pickFiles;
  std::function<Status(Bytes rgba, std::uint32_t width, std::uint32_t height)> putImage;
  std::function<platform::ClipboardOffer()> readClipboard;
  // Keeps a share of pasted bytes for the page to fetch once as binary; answers the address.
  // Any thread.
  std::function<std::string(std::shared_ptr<const Bytes> bytes)> serveOnce;
};

// OpenImageFiles, LoadImageFiles, SaveCompressedImages, SaveOverwriteImages,
// CopyImageToClipboard and ReadClipboardPaste, each on its call's own thread. LoadImageFiles
// takes only paths `handedOut` offers (a drop, the launch arguments) and fails with
// files::kPathNotOffered, reading nothing, for any other; every path listed for the page is
// handed out there, and only those may be overwritten. Every listed file is held in `held` by
// path and version, where the page has it processed by reference and fetches it by address until
// it releases it; the saves take results held there by reference too. The saves follow the
// settings App owns, read at each call: SaveCompressedImages writes into exportFolder and, with
// keepFolders, below it where each file lay below the folder it was dropped in (from
// `handedOut`, never from the page); SaveOverwriteImages moves each original to the trash first
// with trashOriginals, writes a result named with another extension beside its original
// (files::saveOverwriteImages) and answers the paths written in the order given.
void addFileMethods(MethodTable& table, std::shared_ptr<App> app,
                    std::shared_ptr<files::HandedOutPaths> handedOut, DesktopServices desktop,
                    std::shared_ptr<HeldImages> held);

}  // namespace mqdz
