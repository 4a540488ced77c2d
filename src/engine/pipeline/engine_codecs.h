#pragma once

#include <memory>
#include <optional>

#include "base/expected.h"
#include "engine/encode/avif_library.h"
#include "engine/encode/gifsicle.h"

namespace mqdz {

// The codec instances of one engine: JPEG encoder, PNG codec, palette quantiser and WebP encoder
// are linked in and only checked; the GIF optimiser is an instance with its own scratch folder;
// the AVIF library is opened by the first AVIF task, not here. Owned by the engine's one thread
// for the engine's whole life.
struct EngineCodecs {
  bool withGifOptimiser = true;   // false on the SVG lane: every GIF operation fails there
  std::optional<Status> outcome;  // the first initEngine's outcome, kept for good
  std::unique_ptr<GifOptimiser> gif;
  LazyAvif avif;
};

// Prepares all codecs or none. The first call decides; later calls return the same outcome at
// once and never retry. Runs on the engine's thread.
Status initEngine(EngineCodecs& codecs);

}  // namespace mqdz
