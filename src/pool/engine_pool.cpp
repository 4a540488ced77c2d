#include "pool/engine_pool.h"

#include "engine/protocol/protocol.h"
#include "pool/engine_locator.h"

namespace mqdz {
namespace {

std::string crashText(const std::string& reason) {
  return kEngineCrashed + reason;
}

}  // namespace

bool routesToSvgLane(const ImageFile& file) {
  if (file.mimeType == "image/svg+xml") return true;
  const std::string_view name = file.name;
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  for (char& c : tail) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return tail == ".svg";
}

EnginePool::EnginePool(std::filesystem::path enginePath) : enginePath_(std::move(enginePath)) {}

EnginePool::~EnginePool() {
  // Destroyed outside the lock: their reader threads may still take it to report an "init".
  std::array<std::unique_ptr<EngineProcess>, 2> engines;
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
  return EngineProcess::start(*program, args, std::move(label));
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
  EngineProcess* raw = engine->get();
  {
    std::lock_guard lock(mutex_);
    slots_[static_cast<std::size_t>(slot)].engine = std::move(engine).value();
  }
  raw->send(initRequestHeader(), {},
            [this, slot](Expected<EngineReply> reply) { onInitReply(slot, std::move(reply)); });
}

// Runs on the engine's reader thread, or on the initialising thread when the engine could not
// start or died before "init" went out.
void EnginePool::onInitReply(int slot, Expected<EngineReply> reply) {
  const Status outcome =
      reply ? readInitReply(reply->header) : Status(fail(crashText(reply.error())));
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
    if (!slot.engine || !slot.ready || !slot.engine->alive()) return false;
  }
  return true;
}

Expected<std::shared_ptr<EngineProcess>> EnginePool::lane() {
  std::lock_guard lock(laneMutex_);
  if (lane_ && lane_->alive()) return lane_;
  auto started = startEngine({"--svg-lane"}, "mqdz-engine[svg]");
  if (!started) return fail(crashText(started.error()));
  lane_ = std::move(started).value();
  // The engine answers requests in order and fails every task with the init failure, so nobody
  // needs to wait for this reply.
  lane_->send(initRequestHeader(), {}, [](Expected<EngineReply>) {});
  return lane_;
}

Expected<ProcessResult> EnginePool::processImage(const ImageFile& file, const ProcessOps& ops,
                                                 Size initialSize) {
  if (routesToSvgLane(file)) {
    auto svgLane = lane();
    if (!svgLane) return svgLane.failure();
    return processOn(**svgLane, file, ops, initialSize);
  }
  EngineProcess* engine = nullptr;
  {
    std::lock_guard lock(mutex_);
    Slot& slot = slots_[counter_ % 2];
    ++counter_;
    if (slot.engine && slot.ready && slot.engine->alive()) engine = slot.engine.get();
  }
  if (!engine) return fail(kEngineNotReady);
  return processOn(*engine, file, ops, initialSize);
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
