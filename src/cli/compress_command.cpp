#include "cli/compress_command.h"

#include <unistd.h>

#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/read_file.h"
#include "cli/batch_report.h"
#include "cli/format_queues.h"
#include "cli/keep_source.h"
#include "cli/process_arguments.h"
#include "cli/save_result.h"
#include "engine/protocol/protocol.h"
#include "files/collect_paths.h"
#include "files/download_dir.h"
#include "files/image_types.h"
#include "files/path_text.h"
#include "files/save_names.h"
#include "platform/mime_registry.h"
#include "pool/engine_pool.h"

namespace mqdz::cli {
namespace {

constexpr const char* kUsage = "用法: mqdz compress PATH... [-o DIR] [--quality N]\n";

struct Arguments {
  std::vector<std::string> inputs;
  std::string outputDir;
  int quality = 70;
};

// Fails with what to show: the usage, after the fault when there is more to say.
Expected<Arguments> parseArguments(int argc, char** argv) {
  Arguments args;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "-o" && hasValue) {
      args.outputDir = argv[++i];
    } else if (arg == "--quality" && hasValue) {
      auto quality = parseWhole(arg, argv[++i]);
      if (!quality) return fail(quality.error() + "\n" + kUsage);
      args.quality = *quality;
    } else if (arg == "--") {
      args.inputs.insert(args.inputs.end(), argv + i + 1, argv + argc);
      break;
    } else if (arg.starts_with("-")) {
      return fail(kUsage);
    } else {
      args.inputs.push_back(arg);
    }
  }
  if (args.inputs.empty()) return fail(kUsage);
  if (args.outputDir.empty())
    args.outputDir = files::joinPath(files::workingDirOrDot(), files::kDownloadFolderName);
  return args;
}

// A file whose processing ended; `partPath` holds the bytes to save under `saveName`.
struct Finished {
  FileOutcome outcome;
  std::string partPath;
  std::string saveName;
};

// One file, on a worker thread of its format class: read, process on the pool, keep the source
// when the result is not smaller, write the bytes to a part file. The pool and the options are
// shared read-only.
Finished compressOne(EnginePool& pool, const ProcessOps& ops, const std::string& path,
                     std::size_t index, const std::string& outputDir) {
  Finished done;
  FileOutcome& outcome = done.outcome;
  outcome.path = path;
  outcome.name = files::lastElement(path);
  auto bytes = readRegularFile(path);
  if (!bytes) {
    outcome.error = "无法读取文件: " + bytes.error();
    return done;
  }
  outcome.oldSize = bytes->size();
  ImageFile file{outcome.name,
                 files::chooseMimeType(outcome.name, platform::registeredMimeType(outcome.name)),
                 std::move(bytes).value()};
  auto result = pool.processImage(file, ops, Size{});
  if (!result) {
    outcome.error = result.error();
    return done;
  }
  outcome.keptSource = keepsSource(file.bytes.size(), result->blob.bytes.size());
  const Bytes& content = outcome.keptSource ? file.bytes : result->blob.bytes;
  done.saveName = files::saveName(outcome.keptSource ? file.name : result->filename);
  auto part = writePartFile(outputDir, index, content);
  if (!part) {
    outcome.error = "保存文件失败 (" + done.saveName + "): " + part.error();
    return done;
  }
  outcome.newSize = content.size();
  done.partPath = std::move(part).value();
  return done;
}

// Names, saves and prints the files in input order as soon as every earlier file is done, and
// redraws the progress bar on a terminal. Called from the worker threads; one mutex keeps the
// order, the names and the lines whole.
class Reporter {
 public:
  Reporter(std::size_t total, std::string outputDir)
      : outputDir_(std::move(outputDir)),
        finished_(total),
        done_(total, false),
        showProgress_(isatty(STDERR_FILENO) == 1) {
    draw();
  }

  void finished(std::size_t index, Finished file) {
    std::lock_guard lock(mutex_);
    finished_[index] = std::move(file);
    done_[index] = true;
    ++count_;
    for (; printed_ < done_.size() && done_[printed_]; ++printed_) {
      Finished& next = finished_[printed_];
      if (!next.partPath.empty()) {
        auto saved = moveToFreeName(next.partPath, outputDir_, next.saveName);
        if (saved) {
          next.outcome.output = std::move(saved).value();
        } else {
          next.outcome.error = "保存文件失败 (" + next.saveName + "): " + saved.error();
        }
      }
      std::cout << outcomeLine(next.outcome) << '\n';
    }
    std::cout.flush();
    draw();
  }

  // After every worker has returned.
  std::vector<FileOutcome> outcomes() {
    if (showProgress_) std::cerr << '\n';
    std::vector<FileOutcome> all;
    for (Finished& f : finished_) all.push_back(std::move(f.outcome));
    return all;
  }

 private:
  void draw() {
    if (showProgress_) {
      std::cerr << "\r压缩中 " << progressBar(count_, finished_.size()) << std::flush;
    }
  }

  const std::string outputDir_;
  std::mutex mutex_;
  std::vector<Finished> finished_;
  std::vector<bool> done_;
  std::size_t count_ = 0;
  std::size_t printed_ = 0;
  const bool showProgress_;
};

}  // namespace

int runCompressCommand(int argc, char** argv) {
  const auto args = parseArguments(argc, argv);
  if (!args) {
    std::cerr << args.error();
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
  Reporter reporter(paths.size(), args->outputDir);
  runByFormatClass(names, [&](std::size_t i) {
    reporter.finished(i, compressOne(pool, ops, paths[i], i, args->outputDir));
  });

  const std::vector<FileOutcome> outcomes = reporter.outcomes();
  std::cout << summaryLine(outcomes) << std::endl;
  for (const FileOutcome& o : outcomes) {
    if (!o.error.empty()) return 1;
  }
  return 0;
}

}  // namespace mqdz::cli
