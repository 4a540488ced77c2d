#include "cli/compress_command.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/read_file.h"
#include "base/translate.h"
#include "cli/batch_report.h"
#include "cli/format_queues.h"
#include "cli/keep_source.h"
#include "cli/process_arguments.h"
#include "cli/save_result.h"
#include "cli/terminal_report.h"
#include "engine/protocol/protocol.h"
#include "files/collect_paths.h"
#include "files/download_dir.h"
#include "files/image_types.h"
#include "files/kept_folders.h"
#include "files/path_text.h"
#include "files/save_names.h"
#include "platform/mime_registry.h"
#include "pool/engine_pool.h"

namespace mqdz::cli {
namespace {

struct Arguments {
  std::vector<std::string> inputs;
  std::string outputDir;
  int quality = 70;
  int pngQuality = 100;
  int gifColors = 256;
  int minSaving = 0;
  int maxEdge = 0;
  bool keepFolders = false;
  bool keepMetadata = false;
  bool json = false;            // JSON lines even on a terminal
  std::string format = "keep";  // the output format of JPEG and PNG, as the ops name it
  int webpQuality = 75;
  int avifQuality = 60;
};

constexpr std::string_view kFormats[] = {"keep", "webp", "avif"};

// Fails with what to show: the usage, after the fault when there is more to say.
Expected<Arguments> parseArguments(int argc, char** argv) {
  Arguments args;
  // The options that take a whole number, and where each one's value goes.
  const std::pair<const WholeOption*, int*> wholeOptions[] = {
      {&kQualityOption, &args.quality},         {&kPngQualityOption, &args.pngQuality},
      {&kGifColorsOption, &args.gifColors},     {&kMinSavingOption, &args.minSaving},
      {&kMaxEdgeOption, &args.maxEdge},         {&kWebpQualityOption, &args.webpQuality},
      {&kAvifQualityOption, &args.avifQuality},
  };
  // The switches, and what each one turns on.
  const std::pair<std::string_view, bool*> switches[] = {
      {"--keep-folders", &args.keepFolders},
      {"--keep-metadata", &args.keepMetadata},
      {"--json", &args.json},
  };
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    const auto whole = std::ranges::find_if(
        wholeOptions, [&](const auto& option) { return option.first->name == arg; });
    const auto flag =
        std::ranges::find_if(switches, [&](const auto& option) { return option.first == arg; });
    if (arg == "-o" && hasValue) {
      args.outputDir = argv[++i];
    } else if (whole != std::end(wholeOptions) && hasValue) {
      auto value = parseOption(*whole->first, argv[++i]);
      if (!value) return fail(value.error() + "\n" + _(kCompressUsage));
      *whole->second = *value;
    } else if (arg == "--format" && hasValue) {
      args.format = argv[++i];
      if (std::ranges::find(kFormats, args.format) == std::end(kFormats)) {
        return fail(fillIn(_("--format 应为 keep、webp 或 avif: %1"), {args.format}) + "\n" +
                    _(kCompressUsage));
      }
    } else if (flag != std::end(switches)) {
      *flag->second = true;
    } else if (arg == "--") {
      args.inputs.insert(args.inputs.end(), argv + i + 1, argv + argc);
      break;
    } else if (arg.starts_with("-")) {
      return fail(_(kCompressUsage));
    } else {
      args.inputs.push_back(arg);
    }
  }
  if (args.inputs.empty()) return fail(_(kCompressUsage));
  if (args.outputDir.empty())
    args.outputDir = files::joinPath(files::workingDirOrDot(), files::kDownloadFolderName);
  return args;
}

// A file whose processing ended; `partPath` holds the bytes to save under `saveName` in
// `folder`.
struct Finished {
  FileOutcome outcome;
  std::string partPath;
  std::string saveName;
  std::string folder;
};

// One file, on a worker thread of its format class: read, process on the pool, keep the source
// unless the result saves more than `minSaving` percent or was scaled, write the bytes to a part
// file. The pool and the options are shared read-only.
Finished compressOne(EnginePool& pool, const ProcessOps& ops, int minSaving,
                     const std::string& path, std::size_t index, const std::string& outputDir) {
  Finished done;
  FileOutcome& outcome = done.outcome;
  outcome.path = path;
  outcome.name = files::lastElement(path);
  auto bytes = readRegularFile(path);
  if (!bytes) {
    outcome.error = _("无法读取文件: ") + bytes.error();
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
  // A scaled result is what was asked for, whatever it saves.
  outcome.scaled = result->scaled;
  outcome.keptSource = !result->scaled && keepsSource(file.bytes.size(), result->blob.bytes.size(),
                                                      static_cast<unsigned>(minSaving));
  const Bytes& content = outcome.keptSource ? file.bytes : result->blob.bytes;
  done.saveName = files::saveName(outcome.keptSource ? file.name : result->filename);
  auto part = writePartFile(outputDir, index, content);
  if (!part) {
    outcome.error = fillIn(_("保存文件失败 (%1): %2"), {done.saveName, part.error()});
    return done;
  }
  outcome.newSize = content.size();
  done.partPath = std::move(part).value();
  return done;
}

// Moves the part file to its free name in its folder, made first; the part file never stays.
Expected<std::string> savePart(const Finished& file) {
  if (Status made = files::makeFolders(file.folder); !made) {
    std::error_code ignored;
    std::filesystem::remove(file.partPath, ignored);
    return made.failure();
  }
  return moveToFreeName(file.partPath, file.folder, file.saveName);
}

// The terminal's width in cells, 80 when it does not tell.
std::size_t terminalColumns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// Names, saves and reports the files in input order as soon as every earlier file is done.
// For scripts (`onTerminal` false) one JSON line per file on stdout and, when only stderr is a
// terminal, a progress bar there; for a person at a terminal one line on stdout that rewrites
// itself, with failures on lines of their own. Called from the worker threads; one mutex keeps the
// order, the names and the lines whole.
class Reporter {
 public:
  Reporter(std::size_t total, bool onTerminal)
      : finished_(total),
        done_(total, false),
        onTerminal_(onTerminal),
        // On a terminal the bar would run into the lines on stdout.
        showBar_(isatty(STDOUT_FILENO) != 1 && isatty(STDERR_FILENO) == 1),
        columns_(onTerminal ? terminalColumns() : 0) {
    if (showBar_) drawBar();
    if (onTerminal_ && total > 0) std::cout << "[0/" << total << "] " << _("压缩中…") << std::flush;
  }

  void finished(std::size_t index, Finished file) {
    std::lock_guard lock(mutex_);
    const FileOutcome latest = file.outcome;
    finished_[index] = std::move(file);
    done_[index] = true;
    ++count_;
    for (; printed_ < done_.size() && done_[printed_]; ++printed_) {
      Finished& next = finished_[printed_];
      if (!next.partPath.empty()) {
        auto saved = savePart(next);
        if (saved) {
          next.outcome.output = std::move(saved).value();
        } else {
          next.outcome.error = fillIn(_("保存文件失败 (%1): %2"), {next.saveName, saved.error()});
        }
      }
      if (!onTerminal_) {
        std::cout << outcomeLine(next.outcome) << '\n';
      } else if (!next.outcome.error.empty()) {
        std::cout << kClearLine << failureLine(next.outcome) << '\n';
      }
    }
    if (onTerminal_) {
      std::cout << kClearLine
                << fitColumns(progressLine(count_, done_.size(), latest), columns_ - 1);
    }
    std::cout.flush();
    if (showBar_) drawBar();
  }

  // After every worker has returned; the progress line or bar is gone or ended.
  std::vector<FileOutcome> outcomes() {
    if (showBar_) std::cerr << '\n';
    if (onTerminal_) std::cout << kClearLine << std::flush;
    std::vector<FileOutcome> all;
    for (Finished& f : finished_) all.push_back(std::move(f.outcome));
    return all;
  }

 private:
  // Back to the line's start, and everything after the cursor erased.
  static constexpr const char* kClearLine = "\r\033[K";

  void drawBar() {
    std::cerr << "\r" << _("压缩中 ") << progressBar(count_, finished_.size()) << std::flush;
  }

  std::mutex mutex_;
  std::vector<Finished> finished_;
  std::vector<bool> done_;
  std::size_t count_ = 0;
  std::size_t printed_ = 0;
  const bool onTerminal_;
  const bool showBar_;
  const std::size_t columns_;
};

}  // namespace

int runCompressCommand(int argc, char** argv, const EngineProcess::Starter& startEngine) {
  const auto args = parseArguments(argc, argv);
  if (!args) {
    std::cerr << args.error();
    return 2;
  }
  if (Status made = files::makeFolders(args->outputDir); !made) {
    std::cerr << _("创建保存目录失败: ") << made.error() << '\n';
    return 1;
  }
  const std::vector<files::CollectedPath> found = files::collectImageFiles(args->inputs);

  EnginePool pool({}, startEngine);
  // Like the window: a pool that did not start is reported, and every file still gets its own
  // outcome (SVG files do not need the engines).
  if (Status started = pool.initPool(); !started) {
    std::cerr << _("压缩引擎启动失败: ") << started.error() << '\n';
  }
  const ProcessOps ops =
      opsFromJson(nlohmann::json{{"compress", nlohmann::json{{"enabled", true},
                                                             {"jpgQuality", args->quality},
                                                             {"pngQuality", args->pngQuality},
                                                             {"gifColors", args->gifColors},
                                                             {"maxEdge", args->maxEdge},
                                                             {"keepMetadata", args->keepMetadata},
                                                             {"outputFormat", args->format},
                                                             {"webpQuality", args->webpQuality},
                                                             {"avifQuality", args->avifQuality}}}});
  // A person reads a terminal; scripts read the JSON lines, which stay as they are.
  const bool onTerminal = !args->json && isatty(STDOUT_FILENO) == 1;

  std::vector<std::string> names;
  std::vector<std::uintmax_t> sizes;
  for (const files::CollectedPath& f : found) {
    names.push_back(files::lastElement(f.path));
    std::error_code unreadable;  // such a file fails later with its own message
    const std::uintmax_t size = std::filesystem::file_size(f.path, unreadable);
    sizes.push_back(unreadable ? 0 : size);
  }
  Reporter reporter(found.size(), onTerminal);
  runByFormatClass(names, sizes, [&](std::size_t i) {
    Finished done = compressOne(pool, ops, args->minSaving, found[i].path, i, args->outputDir);
    done.folder = files::outputFolderFor(
        args->outputDir,
        args->keepFolders ? files::relativeFolder(found[i].path, found[i].root) : "");
    reporter.finished(i, std::move(done));
  });

  const std::vector<FileOutcome> outcomes = reporter.outcomes();
  std::cout << (onTerminal ? summaryText(outcomes) : summaryLine(outcomes)) << std::endl;
  for (const FileOutcome& o : outcomes) {
    if (!o.error.empty()) return 1;
  }
  return 0;
}

}  // namespace mqdz::cli
