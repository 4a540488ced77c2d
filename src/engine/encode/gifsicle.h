#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/expected.h"
#include "base/translate.h"

namespace mqdz {

inline constexpr const char* kGifEngineNotReady = N_("GIF 引擎未就绪");

// One engine's GIF optimiser: Debian's gifsicle program run as a child process (never through a
// shell), the GIF on its standard input and the result on its standard output, so that a run
// needs no file anywhere. The program is opened once, when created, and executed through that
// descriptor: an engine's sandbox allows executing nothing else. Owned by one engine thread; runs
// are never interleaved on one instance.
class GifOptimiser {
 public:
  // Finds gifsicle (MQDZ_GIFSICLE, else /usr/bin/gifsicle) and opens it.
  static Expected<std::unique_ptr<GifOptimiser>> create();
  ~GifOptimiser();
  GifOptimiser(const GifOptimiser&) = delete;
  GifOptimiser& operator=(const GifOptimiser&) = delete;

  // Runs "gifsicle <arguments>" over `gif`. Counts only when gifsicle exits 0 and writes some
  // output; otherwise fails with gifsicle's own message. A run is killed by the system once it
  // has used `timeout` of CPU time, and when the calling thread ends, so the engine never needs
  // to signal it; such a run fails. Blocks the calling thread until gifsicle has ended.
  Expected<Bytes> run(ByteView gif, const std::vector<std::string>& arguments);

  std::chrono::seconds timeout{120};

  const std::string& program() const { return program_; }
  // Open, close-on-exec, for the instance's whole life.
  int programDescriptor() const { return descriptor_; }

 private:
  GifOptimiser(std::string program, int descriptor);
  std::string program_;
  int descriptor_;
};

// Argument lists (after "gifsicle").
std::vector<std::string> gifCompressArgs(int colors);
std::vector<std::string> gifScaleArgs(double fx);             // fitWidth, fitHeight
std::vector<std::string> gifScaleArgs(double fx, double fy);  // fitExact
std::vector<std::string> gifCropArgs(int x, int y, int width, int height);
// Appended to gifCompressArgs: every frame shrunk to fit within width x height, aspect kept.
std::vector<std::string> gifFitArgs(int width, int height);
// A scale factor with exactly four decimals, halves rounded up: 1/3 -> "0.3333".
std::string formatScale(double factor);

}  // namespace mqdz
