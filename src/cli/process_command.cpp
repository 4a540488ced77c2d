#include "process_command.h"

#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "compress.h"
#include "file_io.h"

namespace mqdz::cli {
namespace {

constexpr const char* kUsage = "用法: mqdz-cli process IN -o OUT [--quality N] [--gif-colors N]\n";

}  // namespace

int runProcessCommand(int argc, char** argv) {
  std::string input, output;
  CompressOptions options;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "-o" && hasValue) {
      output = argv[++i];
    } else if (arg == "--quality" && hasValue) {
      options.jpgQuality = argv[++i];
    } else if (arg == "--gif-colors" && hasValue) {
      options.gifColors = argv[++i];
    } else if (input.empty() && !arg.starts_with("-")) {
      input = arg;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (input.empty() || output.empty()) {
    std::cerr << kUsage;
    return 2;
  }

  auto bytes = readWholeFile(input);
  if (!bytes) {
    std::cerr << "无法读取文件: " << input << "\n";
    return 1;
  }
  const std::string name = std::filesystem::path(input).filename().string();
  ImageFile file{name, mimeTypeForName(name), std::move(*bytes)};

  std::unique_ptr<GifOptimiser> gif;
  if (auto created = GifOptimiser::create()) gif = std::move(created).value();

  auto result = compressByFormat(file, options, gif.get());
  if (!result) {
    std::cerr << (result.error().empty() ? "处理失败" : result.error()) << "\n";
    return 1;
  }
  if (!writeWholeFile(output, result->bytes)) {
    std::cerr << "无法写入文件: " << output << "\n";
    return 1;
  }
  const nlohmann::ordered_json line = {{"filename", name},
                                       {"mimeType", result->mimeType},
                                       {"width", 0},
                                       {"height", 0},
                                       {"size", result->bytes.size()}};
  std::cout << line.dump() << "\n";
  return 0;
}

}  // namespace mqdz::cli
