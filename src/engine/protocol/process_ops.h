#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/image/image_file.h"

namespace mqdz {

// What the views ask of the engine for one image. Values that the views may send as a number,
// numeric text or null stay JSON so that each reader applies its own rule to them.
struct CropOps {
  bool enabled = false;
  nlohmann::json region;  // object {x, y, width, height} or null
};

struct ResizeOps {
  nlohmann::json width;  // number, numeric text or null; 0 or less means not given
  nlohmann::json height;
};

struct CompressOps {
  bool enabled = false;
  nlohmann::json jpgQuality;  // also the quality of every JPEG written by crop and resize
  nlohmann::json gifColors;
};

// A missing sub-record means that its step is not requested.
struct ProcessOps {
  std::optional<CropOps> crop;
  std::optional<ResizeOps> resize;
  std::optional<CompressOps> compress;
};

// One processed image. `blob.name` equals `filename`; width and height 0 mean unknown.
struct ProcessResult {
  ImageFile blob;
  std::string filename;
  int width = 0;
  int height = 0;
};

}  // namespace mqdz
