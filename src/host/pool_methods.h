#pragma once

#include <memory>

#include "host/bridge.h"
#include "pool/engine_pool.h"

namespace mqdz {

// An image as the page sends it to ProcessImage: its bytes as base64, decoded by the bridge.
struct WireImageFile {
  std::string name;
  std::string mimeType;
  Bytes content;
  static constexpr auto fields() {
    return std::tuple{field("name", &WireImageFile::name),
                      field("mimeType", &WireImageFile::mimeType),
                      field("content", &WireImageFile::content)};
  }
};

// ProcessImage's answer: the output with its bytes as base64.
struct WireProcessResult {
  std::string filename;
  std::string mimeType;
  int width = 0;
  int height = 0;
  Bytes content;
  static constexpr auto fields() {
    return std::tuple{
        field("filename", &WireProcessResult::filename),
        field("mimeType", &WireProcessResult::mimeType), field("width", &WireProcessResult::width),
        field("height", &WireProcessResult::height), field("content", &WireProcessResult::content)};
  }
};

// InitEnginePool, EnginesReady and ProcessImage on `pool`, each on its call's own thread (the
// pool takes concurrent callers). The pool's failure texts reach the page unchanged. `ops` and
// `initialSize` are read with the engine protocol's own tolerant rules.
void addPoolMethods(MethodTable& table, std::shared_ptr<EnginePool> pool);

}  // namespace mqdz
