/*
 * Crops, resizes and compresses one image in a fixed order, keeping its name, type and reported
 * size in step with its bytes. runPipeline turns the requested operations into per-step arguments,
 * sends crop and resize through applyOperation, and folds each result into a Current that the next
 * step reads. applyOperation picks a route from the name's extension: GIF routes hand the encoded
 * bytes to the GIF codec, SVG routes rewrite the text, and raster routes decode, draw and encode.
 * Each route first finds the source size, then computes a Box from it, and ends in stepResult. The
 * first failure ends the run and is returned unchanged.
 */
#include "engine/pipeline/pipeline.h"

#include <iterator>

#include "base/translate.h"
#include "base/utf8.h"
#include "engine/decode/decode_pixels.h"
#include "engine/encode/gifsicle.h"
#include "engine/geometry/raster_draw.h"
#include "engine/pipeline/compress.h"
#include "engine/svg/svg.h"
#include "engine/svg/svg_geometry.h"

namespace mqdz {
namespace {

constexpr const char* kGifType = "image/gif";
constexpr const char* kSvgType = "image/svg+xml";

// The box supplies both the size in the new name and the reported size, so the two cannot
// disagree.
StepResult stepResult(Encoded output, const ImageFile& file, const Box& box) {
  return StepResult{std::move(output), buildOutputName(file.name, box), box.width, box.height};
}

// A zero side means the size could not be read. Turning it into a failure here also protects
// gifResize, which divides by both sides.
Expected<Size> gifScreenSize(const ImageFile& file) {
  const Size size = readGifScreenSize(file.bytes);
  if (size.width == 0 || size.height == 0) return fail(_("无法读取 GIF 尺寸"));
  return size;
}

// The codec is checked first because `codecs.gif` may be empty and is dereferenced further down.
// The GIF is never decoded to pixels here: the box becomes arguments for the codec, which works on
// the encoded bytes.
Expected<StepResult> gifCrop(const ImageFile& file, const OperationArgs& args,
                             EngineCodecs& codecs) {
  if (!codecs.gif) return fail(_(kGifEngineNotReady));
  auto size = gifScreenSize(file);
  if (!size) return size.failure();
  auto box = computeCropBox(size->width, size->height, args.crop);
  if (!box) return box.failure();
  auto out = codecs.gif->run(file.bytes, gifCropArgs(box->x, box->y, box->width, box->height));
  if (!out) return out.failure();
  return stepResult(Encoded{std::move(out).value(), kGifType}, file, *box);
}

Expected<StepResult> gifResize(const ImageFile& file, const OperationArgs& args,
                               EngineCodecs& codecs) {
  if (!codecs.gif) return fail(_(kGifEngineNotReady));
  auto size = gifScreenSize(file);
  if (!size) return size.failure();
  auto box = computeResizeBox(size->width, size->height, args.resize);
  if (!box) return box.failure();
  // The codec is given factors, not a target size, so they are derived from the box. The cast
  // matters: 100 / 400 in integers would be 0 instead of 0.25.
  const double fx = static_cast<double>(box->width) / size->width;
  const double fy = static_cast<double>(box->height) / size->height;
  // Only FitExact may stretch the picture, so only it passes both factors: 400 x 200 to 100 x 100
  // gives 0.25 and 0.5. The other methods pass the width factor alone, FitHeight included, since
  // its box already has a matching width.
  auto out = codecs.gif->run(file.bytes, args.resize.method == ResizeMethod::FitExact
                                             ? gifScaleArgs(fx, fy)
                                             : gifScaleArgs(fx));
  if (!out) return out.failure();
  return stepResult(Encoded{std::move(out).value(), kGifType}, file, *box);
}

// `region` is the part of the source to show and `newSize` the size to show it at; `box` only
// feeds the name and the reported size. Crop and resize differ just in the region they pass.
Expected<StepResult> svgRewrite(const ImageFile& file, Size source, Size newSize, const Box& region,
                                const Box& box) {
  auto text = rewriteSvgGeometry(decodeUtf8Lossy(file.bytes), source, newSize, region);
  if (!text) return text.failure();
  return stepResult(Encoded{Bytes(text->begin(), text->end()), kSvgType}, file, box);
}

Expected<StepResult> svgCrop(const ImageFile& file, const OperationArgs& args, EngineCodecs&) {
  auto size = svgNaturalSize(file.bytes);
  if (!size) return size.failure();
  auto box = computeCropBox(size->width, size->height, args.crop);
  if (!box) return box.failure();
  // The crop box is both the visible region and the new size, so the drawing keeps its scale.
  return svgRewrite(file, *size, Size{box->width, box->height}, *box, *box);
}

Expected<StepResult> svgResize(const ImageFile& file, const OperationArgs& args, EngineCodecs&) {
  auto size = svgNaturalSize(file.bytes);
  if (!size) return size.failure();
  auto box = computeResizeBox(size->width, size->height, args.resize);
  if (!box) return box.failure();
  // The region is the whole source, so nothing is cut off and only the displayed size changes.
  return svgRewrite(file, *size, Size{box->width, box->height},
                    Box{0, 0, size->width, size->height}, *box);
}

// An SVG dressed as another format must not reach the raster decoder, which cannot draw it.
Expected<Pixels> decodeRaster(const ImageFile& file) {
  if (isSvg(file)) {
    return fail(_("SVG 光栅化仅支持在主线程执行"));
  }
  return decodeToPixels(file.bytes);
}

Expected<StepResult> encodeStep(const ImageFile& file, const Pixels& surface, const Box& box,
                                const OperationArgs& args) {
  // Anything not named "png" is written as JPEG, so a ".webp" source gives JPEG data here. Both
  // choices are literals, so the view stays valid after the temporary extension string is gone.
  const std::string_view format = extensionOf(file.name) == "png" ? "png" : "jpg";
  auto encoded = encodeSurface(surface, format, args.jpgQuality);
  if (!encoded) return encoded.failure();
  return stepResult(std::move(encoded).value(), file, box);
}

Expected<StepResult> rasterCrop(const ImageFile& file, const OperationArgs& args, EngineCodecs&) {
  auto pixels = decodeRaster(file);
  if (!pixels) return pixels.failure();
  // The box comes from the decoded pixels, not from a size the caller reported, so it fits the
  // surface that is cut.
  auto box = computeCropBox(pixels->width, pixels->height, args.crop);
  if (!box) return box.failure();
  return encodeStep(file, cropPixels(*pixels, *box), *box, args);
}

Expected<StepResult> rasterResize(const ImageFile& file, const OperationArgs& args, EngineCodecs&) {
  auto pixels = decodeRaster(file);
  if (!pixels) return pixels.failure();
  auto box = computeResizeBox(pixels->width, pixels->height, args.resize);
  if (!box) return box.failure();
  auto surface = resizePixels(*pixels, box->width, box->height);
  if (!surface) return surface.failure();
  return encodeStep(file, *surface, *box, args);
}

using Route = Expected<StepResult> (*)(const ImageFile&, const OperationArgs&, EngineCodecs&);

// One row of the routing table. Rows are tried from top to bottom and the first match wins.
struct RouteEntry {
  Operation operation;
  std::string_view extension;  // empty: any other extension
  Route route;
};

// Within one operation the row with the empty extension must come last, because it matches
// everything and would hide the rows after it.
constexpr RouteEntry kRoutes[] = {
    {Operation::Crop, "gif", gifCrop},     {Operation::Crop, "svg", svgCrop},
    {Operation::Crop, "", rasterCrop},     {Operation::Resize, "gif", gifResize},
    {Operation::Resize, "svg", svgResize}, {Operation::Resize, "", rasterResize},
};

Route routeFor(Operation operation, std::string_view extension) {
  for (const RouteEntry& entry : kRoutes) {
    if (entry.operation != operation) continue;
    // For Resize, "svg" stops at svgResize, while "bmp" passes the gif and svg rows and lands on
    // rasterResize.
    if (entry.extension.empty() || entry.extension == extension) return entry.route;
  }
  return rasterCrop;  // unreachable: every operation has a catch-all row
}

// The state the steps hand on: the current file and the size last reported.
struct Current {
  ImageFile file;
  int width = 0;
  int height = 0;
};

// Makes a step's output the input of the next one. The name has to move along with the bytes,
// since its extension routes the next step.
void takeStep(Current& current, StepResult step) {
  current.file.bytes = std::move(step.output.bytes);
  current.file.mimeType =
      step.output.mimeType.empty() ? "application/octet-stream" : std::move(step.output.mimeType);
  // Suffixes add up over the steps: "a.jpg" cropped to 300 x 200 and then resized to 150 x 100
  // becomes "a_300x200_150x100.jpg".
  current.file.name = std::move(step.filename);
  current.width = step.width;
  current.height = step.height;
}

// Gives nullopt, which skips the step, unless crop is present, enabled and has a region.
std::optional<OperationArgs> cropArgs(const ProcessOps& ops) {
  if (!ops.crop || !ops.crop->enabled || !ops.crop->region) return std::nullopt;
  OperationArgs args;
  args.crop = *ops.crop->region;
  args.jpgQuality = surfaceQuality(ops);
  return args;
}

// The sides present choose the method, and nullopt skips the step. Width 800 alone gives FitWidth
// with 800; the 0 fills the unused second value.
std::optional<OperationArgs> resizeArgs(const ProcessOps& ops) {
  if (!ops.resize) return std::nullopt;
  const std::optional<double> w = ops.resize->width;
  const std::optional<double> h = ops.resize->height;
  OperationArgs args;
  args.jpgQuality = surfaceQuality(ops);
  if (w && h) {
    args.resize = ResizeArgs{ResizeMethod::FitExact, *w, *h};
  } else if (w) {
    args.resize = ResizeArgs{ResizeMethod::FitWidth, *w, 0};
  } else if (h) {
    args.resize = ResizeArgs{ResizeMethod::FitHeight, *h, 0};
  } else {
    return std::nullopt;
  }
  return args;
}

// Tells whether a crop or resize result with this name needs no further compression. GIF and SVG
// names give false, so those still go through the compress step after a crop.
bool isReencodedByStep(std::string_view name) {
  const std::string ext = extensionOf(name);
  return ext == "jpg" || ext == "jpeg" || ext == "png";
}

}  // namespace

Expected<ProcessResult> runPipeline(ImageFile file, const ProcessOps& ops, Size initialSize,
                                    EngineCodecs& codecs) {
  Current current{std::move(file), initialSize.width, initialSize.height};
  // Cropping "a.jpg" with the format kept skips compression even when it is enabled; with no crop
  // or resize this stays false and the same file is compressed.
  bool geometryRan = false;
  // The array order is the order of execution, so the resize arguments apply to the cropped
  // picture.
  const std::pair<Operation, std::optional<OperationArgs>> steps[] = {
      {Operation::Crop, cropArgs(ops)},
      {Operation::Resize, resizeArgs(ops)},
  };
  for (const auto& [operation, args] : steps) {
    if (!args) continue;
    auto step = applyOperation(current.file, operation, *args, codecs);
    if (!step) return step.failure();
    takeStep(current, std::move(step).value());
    geometryRan = true;
  }

  // A JPEG or PNG written by crop or resize is already encoded at q; a second pass would only
  // lose quality, unless it is to change the format.
  const bool compress = ops.compress && ops.compress->enabled &&
                        !(geometryRan && isReencodedByStep(current.file.name) &&
                          outputFormatOf(ops) == OutputFormat::Keep);
  bool scaled = false;
  if (compress) {
    // The values are positional, so their order has to follow the fields of CompressOptions.
    const CompressOptions options{
        compressQuality(ops),       gifColorCount(ops),  pngMaxQuality(ops), maxEdgeOf(ops),
        ops.compress->keepMetadata, outputFormatOf(ops), webpQualityOf(ops), avifQualityOf(ops)};
    // The GIF codec goes in as a pointer that may be null; unlike the GIF routes, no check is made
    // here.
    auto out = compressByFormat(current.file, options, codecs.gif.get(), &codecs.avif);
    if (!out) return out.failure();
    // The extension follows a changed format. Both comparisons must come before `out->mimeType` is
    // moved from below.
    if (out->mimeType == kWebpType) current.file.name = withExtension(current.file.name, "webp");
    if (out->mimeType == kAvifType) current.file.name = withExtension(current.file.name, "avif");
    current.file.bytes = std::move(out->bytes);
    current.file.mimeType = std::move(out->mimeType);
    // Scaling keeps the name: the picture is still that file, only smaller.
    if (out->scaledTo) {
      current.width = out->scaledTo->width;
      current.height = out->scaledTo->height;
      scaled = true;
    }
  }

  // Copied before the return statement moves the file, and its name with it, into the result.
  std::string filename = current.file.name;
  return ProcessResult{std::move(current.file), std::move(filename), current.width, current.height,
                       scaled};
}

Expected<StepResult> applyOperation(const ImageFile& file, Operation operation,
                                    const OperationArgs& args, EngineCodecs& codecs) {
  return routeFor(operation, extensionOf(file.name))(file, args, codecs);
}

// A dot counts only when something follows it. For "photo" or "photo." the whole name, trailing
// dot included, stays in front of the size.
std::string buildOutputName(std::string_view name, const Box& box) {
  const auto dot = name.rfind('.');
  const bool hasExtension = dot != std::string_view::npos && dot + 1 < name.size();
  const std::string_view base = hasExtension ? name.substr(0, dot) : name;
  return std::string(base) + "_" + std::to_string(box.width) + "x" + std::to_string(box.height) +
         "." + extensionOf(name);
}

}  // namespace mqdz
