#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.h"
#include "base/translate.h"
#include "engine/image/image_file.h"
#include "engine/image/pixels.h"
#include "engine/ops/process_ops.h"
#include "pool/engine_process.h"
#include "pool/engine_request.h"

namespace mqdz {

inline constexpr const char* kEngineNotReady = N_("压缩引擎未就绪");

// How much lower than the pool's own the SVG lane's scheduling priority is (a nice value).
inline constexpr int kLaneNiceness = 10;

// The host's entry to image processing: two mqdz-engine processes, each holding at most one task,
// plus a third started with --svg-lane that takes every SVG input. Raster tasks wait in the pool,
// in the order they were asked for, and each goes to the first engine that is free, so that no
// engine idles while the other holds a long photo and a task is ready. An engine that crashed after
// its "init" succeeded is started again by the next task, so that one hostile file does not fail
// later batches; a slot whose engine crashed more than kMaxCrashes times within kCrashWindow stays
// down, and tasks fail with "压缩引擎未就绪" only when no engine is left. The SVG lane is likewise
// started again by the next SVG task after it died. The lane runs at a lower priority
// (kLaneNiceness) than the engines.
//
// Threads: every public function may be called from any number of host threads at once; one
// mutex guards the slots, the queue of waiting tasks and the initialisation, and each engine's
// replies arrive on that engine's reader thread. The pool owns its engine processes; the caller
// owns the pool and destroys it only after every call into it has returned.
class EnginePool {
 public:
  static constexpr int kSvgLane = 2;
  static constexpr std::size_t kMaxCrashes = 3;
  static constexpr std::chrono::seconds kCrashWindow{60};

  // `enginePath`: mqdz-engine to start; empty to find it beside the running program (see
  // locateEngine). `starter` starts each engine process (see EngineProcess::Starter). Starts
  // nothing.
  explicit EnginePool(std::filesystem::path enginePath = {},
                      EngineProcess::Starter starter = startChild);
  // Stops and reaps every engine.
  ~EnginePool();
  EnginePool(const EnginePool&) = delete;
  EnginePool& operator=(const EnginePool&) = delete;

  // Starts both engines and sends each "init". The first call decides: it returns when both
  // answered "ok" or as soon as one failed, with that failure; every later or concurrent call
  // waits for and returns the same outcome and starts nothing. Blocks the calling thread.
  Status initPool();

  // Both engines answered "init" with "ok" and neither has died since. Any thread.
  bool allReady() const;

  // Runs `file` through the pipeline and blocks the calling thread until its engine answers.
  // SVG inputs (MIME type "image/svg+xml" or a name ending in ".svg" in any case) go to the SVG
  // lane; any other file waits for a free engine, behind the raster tasks asked for before it,
  // and fails at once with "压缩引擎未就绪" when no engine is ready. An engine that dies fails the
  // task it holds with "压缩引擎崩溃：" and the reason; the next task starts it again (see above).
  // A file too large for one frame fails with its size. `file` is only read during the call.
  Expected<ProcessResult> processImage(const ImageFile& file, const ProcessOps& ops,
                                       Size initialSize);
  // The same for a file handed over: its bytes are freed once written to the engine, so a task
  // waiting for its answer holds no copy of its image.
  Expected<ProcessResult> processImage(ImageFile&& file, const ProcessOps& ops, Size initialSize);

  // The list's thumbnail of a raster image (a PNG in `blob`, at most `edge` px on its shorter
  // side) and its shown size, made on the SVG lane, which is idle while the two engines
  // compress. Blocks the calling thread. `file`'s bytes are freed
  // once written to the lane.
  Expected<ProcessResult> thumbnail(ImageFile&& file, int edge);

  // For tests: the process id of engine 0, 1 or kSvgLane (0 when it has none), and how many
  // tasks wait on it.
  pid_t enginePid(int slot) const;
  std::size_t waitingTasks(int slot) const;

 private:
  struct Slot {
    // Shared with the tasks running on it, so that a restart never frees it under them.
    std::shared_ptr<EngineProcess> engine;
    bool ready = false;           // its first engine answered "init" with "ok"
    bool down = false;            // crashed too often: never started again
    bool busy = false;            // holds a task
    std::uint64_t lastTaken = 0;  // when it last got a task: the longer free one goes first
    std::deque<std::chrono::steady_clock::time_point> crashes;  // those within kCrashWindow
  };
  enum class InitState { NotStarted, UnderWay, Finished };

  Expected<std::unique_ptr<EngineProcess>> startEngine(const std::vector<std::string>& args,
                                                       std::string label) const;
  void startSlot(int slot);
  std::shared_ptr<EngineProcess> restartAfterCrash(int index, Slot& slot);
  void onInitReply(int slot, Expected<EngineReply> reply);
  Expected<std::shared_ptr<EngineProcess>> lane();
  // An engine given to one raster task until release(slot).
  struct Taken {
    int slot = 0;
    std::shared_ptr<EngineProcess> engine;
  };
  // Waits for the first free ready engine, in the order of the calls; restarts crashed ones.
  Expected<Taken> takeEngine();
  void release(int slot);
  // Runs under mutex_; engines that died are moved to `dead`, to be let go of outside the lock.
  void restartDeadEngines(std::vector<std::shared_ptr<EngineProcess>>& dead);
  template <typename File>
  Expected<ProcessResult> processRaster(File&& file, const ProcessOps& ops, Size initialSize);

  const std::filesystem::path enginePath_;
  const EngineProcess::Starter starter_;

  mutable std::mutex mutex_;  // guards slots_, the tickets, the initialisation and restarts
  std::condition_variable initChanged_;
  std::condition_variable engineFreed_;  // a slot stopped being busy, or the first ticket moved
  std::array<Slot, 2> slots_;
  std::uint64_t tasksTaken_ = 0;
  std::uint64_t nextTicket_ = 0;     // given to the next raster task
  std::uint64_t servingTicket_ = 0;  // the task whose turn it is to take an engine
  InitState init_ = InitState::NotStarted;
  int readyCount_ = 0;
  std::optional<std::string> firstFailure_;
  std::optional<Status> initOutcome_;

  mutable std::mutex laneMutex_;  // guards lane_
  std::shared_ptr<EngineProcess> lane_;
};

}  // namespace mqdz
