#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/expected.h"

namespace mqdz {

inline constexpr const char* kGifEngineNotReady = "GIF 引擎未就绪";

// One engine's GIF optimiser: Debian's gifsicle program run as a child process (never through a
// shell) in a scratch folder private to this instance. Owned by one engine thread; runs are never
// interleaved on one instance. Removes its folder when destroyed.
class GifOptimiser {
 public:
  // Finds gifsicle (MQDZ_GIFSICLE, else /usr/bin/gifsicle) and makes the scratch folder.
  static Expected<std::unique_ptr<GifOptimiser>> create();
  ~GifOptimiser();
  GifOptimiser(const GifOptimiser&) = delete;
  GifOptimiser& operator=(const GifOptimiser&) = delete;

  // Runs "gifsicle <arguments> -o out.gif in.gif". Counts only when gifsicle exits 0 and leaves
  // an output file; otherwise fails with gifsicle's own message. Scratch files are always removed.
  // A run that has not finished after `timeout` is killed and fails.
  Expected<Bytes> run(ByteView gif, const std::vector<std::string>& arguments);

  std::chrono::milliseconds timeout{120'000};

  const std::filesystem::path& scratchFolder() const { return scratch_; }
  const std::string& program() const { return program_; }

 private:
  GifOptimiser(std::string program, std::filesystem::path scratch);
  std::string program_;
  std::filesystem::path scratch_;
};

// Argument lists (after "gifsicle", before "-o").
std::vector<std::string> gifCompressArgs(int colors);
std::vector<std::string> gifScaleArgs(double fx);             // fitWidth, fitHeight
std::vector<std::string> gifScaleArgs(double fx, double fy);  // fitExact
std::vector<std::string> gifCropArgs(int x, int y, int width, int height);
// A scale factor with exactly four decimals, halves rounded up: 1/3 -> "0.3333".
std::string formatScale(double factor);

}  // namespace mqdz
