/*
 * Loads libavif with dlopen and fills a table of function pointers, so that callers need no
 * link-time dependency on it. openAvifLibrary returns a table only when all the symbols resolve
 * and the library reports an aom encoder. LazyAvif keeps that outcome, success or failure, for
 * later calls.
 */
#include "engine/encode/avif_library.h"

#include <dlfcn.h>

#include "base/translate.h"

namespace mqdz {
namespace {

std::string loadFailure(const std::string& soname, const std::string& why) {
  return fillIn(_("加载 AVIF 编码库失败 (%1): %2"), {soname, why});
}

template <class Function>
bool bind(void* handle, Function& slot, const char* name) {
  slot = reinterpret_cast<Function>(dlsym(handle, name));
  return slot != nullptr;
}

}  // namespace

Expected<AvifLibrary> openAvifLibrary(const std::string& soname) {
  // Never unloaded: the AV1 encoder may leave thread-local state behind.
  void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* why = dlerror();
    return fail(loadFailure(soname, why ? std::string(why) : std::string(_("未知错误"))));
  }
  AvifLibrary lib;
  // The chain stops at the first missing symbol; a partly filled table is never returned.
  const bool bound = bind(handle, lib.resultToString, "avifResultToString") &&
                     bind(handle, lib.imageCreate, "avifImageCreate") &&
                     bind(handle, lib.imageDestroy, "avifImageDestroy") &&
                     bind(handle, lib.imageSetMetadataExif, "avifImageSetMetadataExif") &&
                     bind(handle, lib.rgbImageSetDefaults, "avifRGBImageSetDefaults") &&
                     bind(handle, lib.imageRgbToYuv, "avifImageRGBToYUV") &&
                     bind(handle, lib.encoderCreate, "avifEncoderCreate") &&
                     bind(handle, lib.encoderWrite, "avifEncoderWrite") &&
                     bind(handle, lib.encoderDestroy, "avifEncoderDestroy") &&
                     bind(handle, lib.rwDataFree, "avifRWDataFree") &&
                     bind(handle, lib.codecName, "avifCodecName");
  if (!bound) {
    // With RTLD_NODELETE this only drops the reference; the library stays mapped.
    dlclose(handle);
    return fail(loadFailure(soname, _("缺少所需的函数")));
  }
  // libavif can be built without aom, so resolving its symbols does not prove that it can encode
  // with it.
  if (!lib.codecName(AVIF_CODEC_CHOICE_AOM, AVIF_CODEC_FLAG_CAN_ENCODE)) {
    dlclose(handle);
    return fail(loadFailure(soname, _("不含 aom 编码器")));
  }
  return lib;
}

// A failure is stored too, so a missing library is not looked for again. The returned pointer
// refers into outcome_ and is valid only while this object lives.
Expected<const AvifLibrary*> LazyAvif::get() {
  if (!outcome_) outcome_ = openAvifLibrary(soname_);
  if (!*outcome_) return outcome_->failure();
  return &outcome_->value();
}

}  // namespace mqdz
