#pragma once

#include <functional>
#include <memory>

#include "host/bridge.h"
#include "host/held_images.h"
#include "pool/engine_pool.h"

namespace mqdz {

// An image as the page sends it to ProcessImage and MakeThumbnail: by `ref` to bytes the host
// holds (a loaded file, an earlier output), or, when `ref` is 0 or missing, its bytes as base64
// `content` (pasted images), decoded by the bridge.
struct WireImageFile {
  std::string name;
  std::string mimeType;
  Bytes content;
  std::int64_t ref = 0;
  static constexpr auto fields() {
    return std::tuple{field("name", &WireImageFile::name),
                      field("mimeType", &WireImageFile::mimeType),
                      field("content", &WireImageFile::content), field("ref", &WireImageFile::ref)};
  }
};

// ProcessImage's answer: the output, held by the host as `ref` until the page releases it, and
// answered as binary at `url` as often as asked meanwhile. `scaled`: the compress step shrank the
// picture, so the page keeps this result even where it would keep the source.
struct WireProcessResult {
  std::string filename;
  std::string mimeType;
  int width = 0;
  int height = 0;
  std::int64_t size = 0;
  std::string url;
  std::int64_t ref = 0;
  bool scaled = false;
  static constexpr auto fields() {
    return std::tuple{field("filename", &WireProcessResult::filename),
                      field("mimeType", &WireProcessResult::mimeType),
                      field("width", &WireProcessResult::width),
                      field("height", &WireProcessResult::height),
                      field("size", &WireProcessResult::size),
                      field("url", &WireProcessResult::url),
                      field("ref", &WireProcessResult::ref),
                      field("scaled", &WireProcessResult::scaled)};
  }
};

// MakeThumbnail's answer: the image's shown size and its PNG thumbnail behind `url`.
struct WireThumbnail {
  int width = 0;
  int height = 0;
  std::string url;
  static constexpr auto fields() {
    return std::tuple{field("width", &WireThumbnail::width),
                      field("height", &WireThumbnail::height), field("url", &WireThumbnail::url)};
  }
};

// Keeps a share of bytes for the page to fetch once; answers the address. Any thread.
using ServeBytes = std::function<std::string(std::shared_ptr<const Bytes>)>;

// InitEnginePool, EnginesReady, ProcessImage, MakeThumbnail (the list's thumbnail, made by an
// engine so that the page never decodes a full-size image for its list) and ReleaseImages (the
// page no longer needs held bytes sent by reference), each on its call's own thread (the pool
// takes concurrent callers). The pool's failure texts reach the page unchanged; a reference
// already released fails with kImageReleased, a file changed since it was given with
// kImageChanged. `ops` and `initialSize` are read with the engine
// protocol's own tolerant rules.
void addPoolMethods(MethodTable& table, std::shared_ptr<EnginePool> pool,
                    std::shared_ptr<HeldImages> held, ServeBytes serveOnce);

}  // namespace mqdz
