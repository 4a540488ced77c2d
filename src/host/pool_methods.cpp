#include "host/pool_methods.h"

#include "engine/protocol/protocol.h"

namespace mqdz {

void addPoolMethods(MethodTable& table, std::shared_ptr<EnginePool> pool) {
  table["InitEnginePool"] = {bindMethod([pool]() { return pool->initPool(); })};
  table["EnginesReady"] = {bindMethod([pool]() { return pool->allReady(); })};
  table["ProcessImage"] = {bindMethod(
      [pool](WireImageFile file, Json ops, Json initialSize) -> Expected<WireProcessResult> {
        ImageFile image{std::move(file.name), std::move(file.mimeType), std::move(file.content)};
        auto result = pool->processImage(image, opsFromJson(ops), sizeFromJson(initialSize));
        if (!result) return result.failure();
        return WireProcessResult{result->filename, result->blob.mimeType, result->width,
                                 result->height, std::move(result->blob.bytes)};
      })};
}

}  // namespace mqdz
