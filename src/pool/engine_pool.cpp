#include "pool/engine_pool.h"

#include <sys/resource.h>

#include <cerrno>
#include <iostream>

#include "base/version_stamp.h"
#include "engine/protocol/protocol.h"
#include "pool/engine_locator.h"

namespace mqdz {
namespace {

std::string crashText(const std::string& reason) {
  return kEngineCrashed + reason;
}

// The lane makes the list's thumbnails, which only decorate rows, while the engines compress:
// on a machine with as many cores as engines it takes its time from what the engines leave.
// Best effort: at worst the lane shares the processors evenly as before.
void yieldToTheEngines(pid_t lane) {
  errno = 0;
  const int own = ::getpriority(PRIO_PROCESS, 0);
  if (errno == 0) (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(lane), own + kLaneNiceness);
}

}  // namespace

EnginePool::EnginePool(std::filesystem::path enginePath, EngineProcess::Starter starter)
    : enginePath_(std::move(enginePath)), starter_(std::move(starter)) {}

EnginePool::~EnginePool() {
  // Destroyed outside the lock: their reader threads may still take it to report an "init".
  std::array<std::shared_ptr<EngineProcess>, 2> engines;
  std::shared_ptr<EngineProcess> lane;
  {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < engines.size(); ++i) engines[i] = std::move(slots_[i].engine);
  }
  {
    std::lock_guard lock(laneMutex_);
    lane = std::move(lane_);
  }
}

Expected<std::unique_ptr<EngineProcess>> EnginePool::startEngine(
    const std::vector<std::string>& args, std::string label) const {
  auto program = locateEngine(enginePath_);
  if (!program) return program.failure();
  return EngineProcess::start(*program, args, std::move(label), starter_);
}

Status EnginePool::initPool() {
  std::unique_lock lock(mutex_);
  if (init_ != InitState::NotStarted) {
    initChanged_.wait(lock, [this] { return init_ == InitState::Finished; });
    return *initOutcome_;
  }
  init_ = InitState::UnderWay;
  lock.unlock();

  for (int slot : {0, 1}) startSlot(slot);
  // Warm the SVG lane up so the first SVG does not wait for a process start; its outcome shows
  // in the first SVG task.
  (void)lane();

  lock.lock();
  initChanged_.wait(lock, [this] { return readyCount_ == 2 || firstFailure_.has_value(); });
  initOutcome_ = firstFailure_ ? Status(fail(*firstFailure_)) : okStatus();
  init_ = InitState::Finished;
  initChanged_.notify_all();
  return *initOutcome_;
}

// Runs on the initialising thread.
void EnginePool::startSlot(int slot) {
  auto engine =
      startEngine({"--engine", std::to_string(slot)}, "mqdz-engine[" + std::to_string(slot) + "]");
  if (!engine) {
    onInitReply(slot, engine.failure());
    return;
  }
  const std::shared_ptr<EngineProcess> started = std::move(engine).value();
  {
    std::lock_guard lock(mutex_);
    slots_[static_cast<std::size_t>(slot)].engine = started;
  }
  started->send(initRequestHeader(), {},
                [this, slot](Expected<EngineReply> reply) { onInitReply(slot, std::move(reply)); });
}

// Runs on the engine's reader thread, or on the initialising thread when the engine could not
// start or died before "init" went out.
void EnginePool::onInitReply(int slot, Expected<EngineReply> reply) {
  const Status outcome =
      reply ? readInitReply(reply->header, versionStamp()) : Status(fail(crashText(reply.error())));
  {
    std::lock_guard lock(mutex_);
    if (outcome) {
      slots_[static_cast<std::size_t>(slot)].ready = true;
      ++readyCount_;
    } else if (!firstFailure_) {
      firstFailure_ = outcome.error();
    }
  }
  initChanged_.notify_all();
}

bool EnginePool::allReady() const {
  std::lock_guard lock(mutex_);
  for (const Slot& slot : slots_) {
    if (!slot.engine || !slot.ready || slot.down || !slot.engine->alive()) return false;
  }
  return true;
}

Expected<std::shared_ptr<EngineProcess>> EnginePool::lane() {
  std::lock_guard lock(laneMutex_);
  if (lane_ && lane_->alive()) return lane_;
  auto started = startEngine({"--svg-lane"}, "mqdz-engine[svg]");
  if (!started) return fail(crashText(started.error()));
  lane_ = std::move(started).value();
  yieldToTheEngines(lane_->pid());
  // The engine answers requests in order and fails every task with the init failure, so nobody
  // needs to wait for this reply.
  lane_->send(initRequestHeader(), {}, [](Expected<EngineReply>) {});
  return lane_;
}

Expected<std::shared_ptr<EngineProcess>> EnginePool::engineFor(const ImageFile& file) {
  if (isSvg(file)) return lane();
  std::shared_ptr<EngineProcess> engine;
  std::shared_ptr<EngineProcess> dead;  // let go of outside the lock: its end reaps the process
  {
    std::lock_guard lock(mutex_);
    const int index = static_cast<int>(counter_ % 2);
    ++counter_;
    Slot& slot = slots_[static_cast<std::size_t>(index)];
    if (slot.ready && !slot.down) {
      if (slot.engine && slot.engine->alive()) {
        engine = slot.engine;
      } else {
        dead = std::move(slot.engine);
        engine = restartAfterCrash(index, slot);
      }
    }
  }
  if (!engine) return fail(kEngineNotReady);
  return engine;
}

Expected<ProcessResult> EnginePool::processImage(const ImageFile& file, const ProcessOps& ops,
                                                 Size initialSize) {
  auto engine = engineFor(file);
  if (!engine) return engine.failure();
  return processOn(**engine, file, ops, initialSize);
}

Expected<ProcessResult> EnginePool::processImage(ImageFile&& file, const ProcessOps& ops,
                                                 Size initialSize) {
  auto engine = engineFor(file);
  if (!engine) return engine.failure();
  return processOn(**engine, std::move(file), ops, initialSize);
}

Expected<ProcessResult> EnginePool::thumbnail(ImageFile&& file, int edge) {
  auto svgLane = lane();
  if (!svgLane) return svgLane.failure();
  return thumbnailOn(**svgLane, std::move(file), edge);
}

// Runs on a task's thread under mutex_. The new engine gets its "init" first; a failed one
// answers the task that follows with its failure, so nobody waits for this reply.
std::shared_ptr<EngineProcess> EnginePool::restartAfterCrash(int index, Slot& slot) {
  const auto now = std::chrono::steady_clock::now();
  slot.crashes.push_back(now);
  while (now - slot.crashes.front() > kCrashWindow) slot.crashes.pop_front();
  const std::string label = "mqdz-engine[" + std::to_string(index) + "]";
  if (slot.crashes.size() > kMaxCrashes) {
    slot.down = true;
    std::cerr << (label + ": 一分钟内崩溃超过 " + std::to_string(kMaxCrashes) + " 次，不再重启\n")
              << std::flush;
    return nullptr;
  }
  auto started = startEngine({"--engine", std::to_string(index)}, label);
  if (!started) {
    std::cerr << (label + ": " + started.error() + "\n") << std::flush;
    return nullptr;  // the next task of this turn tries again, as one more crash
  }
  slot.engine = std::move(started).value();
  slot.engine->send(initRequestHeader(), {}, [](Expected<EngineReply>) {});
  return slot.engine;
}

pid_t EnginePool::enginePid(int slot) const {
  if (slot == kSvgLane) {
    std::lock_guard lock(laneMutex_);
    return lane_ ? lane_->pid() : 0;
  }
  std::lock_guard lock(mutex_);
  const Slot& s = slots_.at(static_cast<std::size_t>(slot));
  return s.engine ? s.engine->pid() : 0;
}

std::size_t EnginePool::waitingTasks(int slot) const {
  if (slot == kSvgLane) {
    std::lock_guard lock(laneMutex_);
    return lane_ ? lane_->waiting() : 0;
  }
  std::lock_guard lock(mutex_);
  const Slot& s = slots_.at(static_cast<std::size_t>(slot));
  return s.engine ? s.engine->waiting() : 0;
}

}  // namespace mqdz
