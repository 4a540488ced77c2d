#include "compress_command.h"

#include <unistd.h>

#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "batch_report.h"
#include "collect_paths.h"
#include "download_dir.h"
#include "engine_pool.h"
#include "format_queues.h"
#include "image_types.h"
#include "mime_registry.h"
#include "path_text.h"
#include "protocol.h"
#include "read_file.h"
#include "save_names.h"
#include "save_result.h"

namespace mqdz::cli {
namespace {

constexpr const char* kUsage = "用法: mqdz-cli compress PATH... [-o DIR] [--quality N]\n";
constexpr const char* kDownloadFolder = "图片压缩-下载";

struct Arguments {
  std::vector<std::string> inputs;
  std::string outputDir;
  std::string quality = "70";
};

std::optional<Arguments> parseArguments(int argc, char** argv) {
  Arguments args;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "-o" && hasValue) {
      args.outputDir = argv[++i];
    } else if (arg == "--quality" && hasValue) {
      args.quality = argv[++i];
    } else if (arg == "--") {
      args.inputs.insert(args.inputs.end(), argv + i + 1, argv + argc);
      break;
    } else if (arg.starts_with("-")) {
      return std::nullopt;
    } else {
      args.inputs.push_back(arg);
    }
  }
  if (args.inputs.empty()) return std::nullopt;
  if (args.outputDir.empty())
    args.outputDir = files::joinPath(files::workingDirOrDot(), kDownloadFolder);
  return args;
}

// One file, on a worker thread of its format class: read, process on the pool, keep the source
// when the result is not smaller, save. The pool and the options are shared read-only.
FileOutcome compressOne(EnginePool& pool, const ProcessOps& ops, const std::string& path,
                        const std::string& outputDir) {
  FileOutcome outcome;
  outcome.path = path;
  outcome.name = files::lastElement(path);
  auto bytes = files::readRegularFile(path);
  if (!bytes) {
    outcome.error = "无法读取文件: " + bytes.error();
    return outcome;
  }
  outcome.oldSize = bytes->size();
  ImageFile file{outcome.name,
                 files::chooseMimeType(outcome.name, files::registeredMimeType(outcome.name)),
                 std::move(bytes).value()};
  auto result = pool.processImage(file, ops, Size{});
  if (!result) {
    outcome.error = result.error();
    return outcome;
  }
  outcome.keptSource = result->blob.bytes.size() >= file.bytes.size();
  const Bytes& content = outcome.keptSource ? file.bytes : result->blob.bytes;
  const std::string name = files::saveName(outcome.keptSource ? file.name : result->filename);
  auto saved = saveAtFreeName(outputDir, name, content);
  if (!saved) {
    outcome.error = "保存文件失败 (" + name + "): " + saved.error();
    return outcome;
  }
  outcome.newSize = content.size();
  outcome.output = std::move(saved).value();
  return outcome;
}

// Prints outcomes in input order as soon as every earlier file is done, and redraws the
// progress bar on a terminal. Called from the worker threads; one mutex keeps lines whole.
class Reporter {
 public:
  explicit Reporter(std::size_t total)
      : outcomes_(total), done_(total, false), showProgress_(isatty(STDERR_FILENO) == 1) {
    draw();
  }

  void finished(std::size_t index, FileOutcome outcome) {
    std::lock_guard lock(mutex_);
    outcomes_[index] = std::move(outcome);
    done_[index] = true;
    ++finished_;
    for (; printed_ < done_.size() && done_[printed_]; ++printed_) {
      std::cout << outcomeLine(outcomes_[printed_]) << '\n';
    }
    std::cout.flush();
    draw();
  }

  // After every worker has returned.
  const std::vector<FileOutcome>& outcomes() {
    if (showProgress_) std::cerr << '\n';
    return outcomes_;
  }

 private:
  void draw() {
    if (showProgress_)
      std::cerr << "\r压缩中 " << progressBar(finished_, outcomes_.size()) << std::flush;
  }

  std::mutex mutex_;
  std::vector<FileOutcome> outcomes_;
  std::vector<bool> done_;
  std::size_t finished_ = 0;
  std::size_t printed_ = 0;
  const bool showProgress_;
};

}  // namespace

int runCompressCommand(int argc, char** argv) {
  const auto args = parseArguments(argc, argv);
  if (!args) {
    std::cerr << kUsage;
    return 2;
  }
  if (Status made = files::makeFolders(args->outputDir); !made) {
    std::cerr << "创建保存目录失败: " << made.error() << '\n';
    return 1;
  }
  const std::vector<std::string> paths = files::collectImagePaths(args->inputs);

  EnginePool pool;
  // Like the window: a pool that did not start is reported, and every file still gets its own
  // outcome (SVG files do not need the engines).
  if (Status started = pool.initPool(); !started) {
    std::cerr << "压缩引擎启动失败: " << started.error() << '\n';
  }
  const ProcessOps ops = opsFromJson(nlohmann::json{
      {"compress", nlohmann::json{{"enabled", true}, {"jpgQuality", args->quality}}}});

  std::vector<std::string> names;
  for (const std::string& path : paths) names.push_back(files::lastElement(path));
  Reporter reporter(paths.size());
  runByFormatClass(names, [&](std::size_t i) {
    reporter.finished(i, compressOne(pool, ops, paths[i], args->outputDir));
  });

  const std::vector<FileOutcome>& outcomes = reporter.outcomes();
  std::cout << summaryLine(outcomes) << std::endl;
  for (const FileOutcome& o : outcomes) {
    if (!o.error.empty()) return 1;
  }
  return 0;
}

}  // namespace mqdz::cli
