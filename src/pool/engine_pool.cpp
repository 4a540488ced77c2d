#include "pool/engine_pool.h"

#include <sys/resource.h>

#include <cerrno>
#include <iostream>

#include "base/translate.h"
#include "base/version_stamp.h"
#include "engine/protocol/protocol.h"
#include "pool/engine_locator.h"

namespace mqdz {
namespace {

std::string crashText(const std::string& reason) {
  return _(kEngineCrashed) + reason;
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

// Runs under mutex_ on a task's thread. A slot whose engine died while free is started again
// here, counting as one crash; one that holds a task is left to that task's reply.
void EnginePool::restartDeadEngines(std::vector<std::shared_ptr<EngineProcess>>& dead) {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& slot = slots_[i];
    if (!slot.ready || slot.down || slot.busy) continue;
    if (slot.engine && slot.engine->alive()) continue;
    dead.push_back(std::move(slot.engine));
    slot.engine = restartAfterCrash(static_cast<int>(i), slot);
  }
}

// Runs on a task's thread. Tasks take tickets so that they get engines in the order they asked,
// whatever order the waiting threads wake up in.
Expected<EnginePool::Taken> EnginePool::takeEngine() {
  std::vector<std::shared_ptr<EngineProcess>> dead;  // let go of after the lock: reaps them
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = nextTicket_++;
  const auto nextTicket = [this] {
    ++servingTicket_;
    engineFreed_.notify_all();
  };
  for (;;) {
    if (ticket == servingTicket_) {
      restartDeadEngines(dead);
      bool anyReady = false;
      int free = -1;
      for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
        const Slot& slot = slots_[static_cast<std::size_t>(i)];
        if (!slot.ready || slot.down || !slot.engine) continue;
        anyReady = true;
        if (slot.busy) continue;
        if (free < 0 || slot.lastTaken < slots_[static_cast<std::size_t>(free)].lastTaken) free = i;
      }
      if (!anyReady) {
        nextTicket();
        return fail(_(kEngineNotReady));
      }
      if (free >= 0) {
        Slot& slot = slots_[static_cast<std::size_t>(free)];
        slot.busy = true;
        slot.lastTaken = ++tasksTaken_;
        nextTicket();
        return Taken{free, slot.engine};
      }
    }
    engineFreed_.wait(lock);
  }
}

void EnginePool::release(int slot) {
  {
    std::lock_guard lock(mutex_);
    slots_[static_cast<std::size_t>(slot)].busy = false;
  }
  engineFreed_.notify_all();
}

template <typename File>
Expected<ProcessResult> EnginePool::processRaster(File&& file, const ProcessOps& ops,
                                                  Size initialSize) {
  auto taken = takeEngine();
  if (!taken) return taken.failure();
  struct ReleaseAtEnd {
    EnginePool* pool;
    int slot;
    ~ReleaseAtEnd() { pool->release(slot); }
  } releaseAtEnd{this, taken->slot};
  return processOn(*taken->engine, std::forward<File>(file), ops, initialSize);
}

Expected<ProcessResult> EnginePool::processImage(const ImageFile& file, const ProcessOps& ops,
                                                 Size initialSize) {
  if (!isSvg(file)) return processRaster(file, ops, initialSize);
  auto svgLane = lane();
  if (!svgLane) return svgLane.failure();
  return processOn(**svgLane, file, ops, initialSize);
}

Expected<ProcessResult> EnginePool::processImage(ImageFile&& file, const ProcessOps& ops,
                                                 Size initialSize) {
  if (!isSvg(file)) return processRaster(std::move(file), ops, initialSize);
  auto svgLane = lane();
  if (!svgLane) return svgLane.failure();
  return processOn(**svgLane, std::move(file), ops, initialSize);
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
    std::cerr << fillIn(_("%1: 一分钟内崩溃超过 %2 次，不再重启\n"),
                        {label, std::to_string(kMaxCrashes)})
              << std::flush;
    return nullptr;
  }
  auto started = startEngine({"--engine", std::to_string(index)}, label);
  if (!started) {
    std::cerr << (label + ": " + started.error() + "\n") << std::flush;
    return nullptr;  // the next task tries again, as one more crash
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
