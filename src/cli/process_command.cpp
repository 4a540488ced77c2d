/*
 * Carries one image from the input path to the output path through an engine process started just
 * for it. The file is read whole, typed by its name, processed, and only then is the output
 * opened, so a failure up to that point leaves an existing output file untouched. The JSON line
 * comes last, and therefore means that the result has been written.
 */
#include "cli/process_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "base/os_error.h"
#include "base/read_file.h"
#include "base/translate.h"
#include "base/write_all.h"
#include "cli/process_arguments.h"
#include "engine/protocol/protocol.h"
#include "files/image_types.h"
#include "platform/mime_registry.h"
#include "pool/engine_locator.h"
#include "pool/engine_pool.h"
#include "pool/engine_request.h"

namespace mqdz::cli {
namespace {

Status writeOutput(const std::string& path, ByteView bytes) {
  // O_TRUNC empties an existing file at once, O_CLOEXEC keeps the descriptor out of programs
  // started later, and the umask may narrow 0644.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(osErrorText(errno));
  Status written = writeAll(fd, bytes);
  // Some file systems report a failed write only on close, so its result counts too; an error from
  // writeAll came first and is kept.
  if (close(fd) != 0 && written) written = fail(osErrorText(errno));
  return written;
}

// Starts the engine the pool would give this file, sends "init", then the one "process".
Expected<ProcessResult> processOnOwnEngine(const ImageFile& file, const ProcessOps& ops,
                                           Size initialSize,
                                           const EngineProcess::Starter& startEngine) {
  auto program = locateEngine({});
  if (!program) return program.failure();
  // The lane is set by the start arguments, so the file has to be classified before the engine is
  // started.
  const bool svg = isSvg(file);
  auto engine = EngineProcess::start(
      *program,
      svg ? std::vector<std::string>{"--svg-lane"} : std::vector<std::string>{"--engine", "0"},
      "mqdz-engine", startEngine);
  if (!engine) return engine.failure();
  if (Status ready = initEngineOn(**engine); !ready) return ready.failure();
  return processOn(**engine, file, ops, initialSize);
}

}  // namespace

int runProcessCommand(int argc, char** argv, const EngineProcess::Starter& startEngine) {
  auto args = parseProcessArguments(argc, argv);
  if (!args) {
    std::cerr << args.error() << '\n' << _(kProcessUsage);
    return 2;
  }

  auto bytes = readRegularFile(args->input);
  if (!bytes) {
    std::cerr << fillIn(_("无法读取文件 (%1): %2"), {args->input, bytes.error()}) << '\n';
    return 1;
  }
  // Keeps the last path component: "photos/a.png" becomes "a.png".
  const std::string name = std::filesystem::path(args->input).filename().string();
  // The contents are moved into the file, not copied, so `bytes` must not be used below.
  const ImageFile file{name, files::chooseMimeType(name, platform::registeredMimeType(name)),
                       std::move(bytes).value()};

  auto result = processOnOwnEngine(file, args->ops, args->initialSize, startEngine);
  if (!result) {
    std::cerr << (result.error().empty() ? _(kProcessingFailed) : result.error()) << '\n';
    return 1;
  }
  if (Status written = writeOutput(args->output, result->blob.bytes); !written) {
    std::cerr << fillIn(_("无法写入文件 (%1): %2"), {args->output, written.error()}) << '\n';
    return 1;
  }
  // ordered_json prints the keys in the order written here; plain json would sort them.
  nlohmann::ordered_json line = {{"filename", result->filename},
                                 {"mimeType", result->blob.mimeType},
                                 {"width", result->width},
                                 {"height", result->height},
                                 {"size", result->blob.bytes.size()}};
  if (result->scaled) line["scaled"] = true;
  std::cout << line.dump() << '\n';
  return 0;
}

}  // namespace mqdz::cli
