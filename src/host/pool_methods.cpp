/*
 * Connects the page's image calls to the engine pool and to the store of held images. A call first
 * resolves its input to bytes, then has the pool work on them, then hands the output on: a
 * processed image goes into the held store under a reference, a thumbnail goes to serveOnce. The
 * first failing step ends the call with its own failure.
 */
#include "host/pool_methods.h"

#include "engine/protocol/protocol.h"

namespace mqdz {
namespace {

// A held file is read straight into the request (held bytes are copied): the pool sends from
// an ImageFile.
Expected<ImageFile> imageOf(WireImageFile file, const HeldImages& held) {
  // Ref 0 means inline content, which is moved on as it is; empty content causes no failure here.
  if (file.ref == 0) {
    return ImageFile{std::move(file.name), std::move(file.mimeType), std::move(file.content)};
  }
  auto bytes = held.find(file.ref);
  if (!bytes) return bytes.failure();
  return ImageFile{std::move(file.name), std::move(file.mimeType), std::move(*bytes)};
}

}  // namespace

void addPoolMethods(MethodTable& table, std::shared_ptr<EnginePool> pool,
                    std::shared_ptr<HeldImages> held, ServeBytes serveOnce) {
  table["InitEnginePool"] = {bindMethod([pool]() { return pool->initPool(); })};
  table["EnginesReady"] = {bindMethod([pool]() { return pool->allReady(); })};
  table["ProcessImage"] = {bindMethod(
      [pool, held](WireImageFile file, Json ops, Json initialSize) -> Expected<WireProcessResult> {
        auto image = imageOf(std::move(file), *held);
        if (!image) return image.failure();
        auto result =
            pool->processImage(std::move(*image), opsFromJson(ops), sizeFromJson(initialSize));
        if (!result) return result.failure();
        // Measured before the next statement moves the bytes away. The MIME type is passed without
        // a move because the answer reads it again.
        const auto size = static_cast<std::int64_t>(result->blob.bytes.size());
        const Expected<std::int64_t> ref =
            held->keepBytes(std::move(result->blob.bytes), result->blob.mimeType);
        // When the store cannot keep the output, the finished result is discarded and the page
        // gets the failure.
        if (!ref) return ref.failure();
        return WireProcessResult{result->filename,
                                 result->blob.mimeType,
                                 result->width,
                                 result->height,
                                 size,
                                 HeldImages::address(*ref),
                                 *ref,
                                 result->scaled};
      })};
  table["MakeThumbnail"] = {bindMethod([pool, held,
                                        serveOnce](WireImageFile file) -> Expected<WireThumbnail> {
    auto image = imageOf(std::move(file), *held);
    if (!image) return image.failure();
    auto thumbnail = pool->thumbnail(std::move(*image), kThumbnailEdge);
    if (!thumbnail) return thumbnail.failure();
    std::string url = serveOnce(std::make_shared<const Bytes>(std::move(thumbnail->blob.bytes)));
    return WireThumbnail{thumbnail->width, thumbnail->height, std::move(url)};
  })};
  table["ReleaseImages"] = {bindMethod([held](std::vector<std::int64_t> refs) -> Status {
    // The call answers ok whatever the refs were, and an empty list does nothing.
    for (std::int64_t ref : refs) held->release(ref);
    return okStatus();
  })};
}

}  // namespace mqdz
