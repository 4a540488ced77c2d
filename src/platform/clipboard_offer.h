#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace mqdz::platform {

// What the system clipboard offers for a paste: the files of a file manager's copy (as URIs),
// else an image, as PNG bytes.
struct ClipboardOffer {
  std::vector<std::string> uris;
  std::optional<Bytes> png;
};

// Asks GTK for the clipboard's targets, then for its URIs or its image, without blocking.
// GTK main thread only; `done` runs once, on the main thread. An empty clipboard, or one that
// offers neither, answers an empty offer.
void readClipboardOffer(std::function<void(ClipboardOffer)> done);

}  // namespace mqdz::platform
