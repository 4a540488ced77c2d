// The pool's cost per image: one request frame out and one reply frame back through an
// mqdz-engine process, against the same pipeline called in this process. Ops "none" return the
// input unchanged, so those rows are the frames and the process hop alone. Besides wall time,
// the counters give the CPU time per image of this whole process and of the engine, which a
// loaded machine stretches less than wall time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "engine/pipeline/engine_codecs.h"
#include "engine/pipeline/pipeline.h"
#include "engine/protocol/protocol.h"
#include "pool/engine_locator.h"
#include "pool/engine_process.h"
#include "pool/engine_request.h"

namespace mqdz {
namespace {

Bytes fixture(const char* name) {
  std::ifstream in(std::string(MQDZ_FIXTURES) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

double ownCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](timeval t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// User and system time of a child still running, from /proc (clock-tick resolution).
double childCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), {});
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string skip;
  for (int i = 3; i < 14; ++i) fields >> skip;  // state .. cmajflt
  double user = 0, system = 0;
  fields >> user >> system;
  return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void perImage(benchmark::State& state, const char* name, double seconds) {
  state.counters[name] = benchmark::Counter(seconds * 1e6, benchmark::Counter::kAvgIterations);
}

Bytes noise(std::size_t size) {
  Bytes bytes(size);
  std::mt19937 random(7);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// 0: 70-byte payload, ops none; 1: 10 MiB payload, ops none; 2: a 96x64 JPEG compressed at 70.
ImageFile input(int which) {
  if (which == 0) return {"tiny.jpg", "image/jpeg", noise(70)};
  if (which == 1) return {"big.jpg", "image/jpeg", noise(10u << 20)};
  return {"photo.jpg", "image/jpeg", fixture("compress/photo_plain_96x64.jpg")};
}

ProcessOps ops(int which) {
  if (which < 2) return {};
  return opsFromJson(nlohmann::json{{"compress", {{"enabled", true}, {"jpgQuality", 70}}}});
}

void label(benchmark::State& state, const ImageFile& file, int which) {
  state.SetLabel(std::to_string(file.bytes.size()) + " B, " +
                 (which < 2 ? "ops none" : "compress"));
}

std::unique_ptr<EngineProcess> startedEngine() {
  auto program = locateEngine(MQDZ_ENGINE_PATH);
  if (!program) std::abort();
  auto engine = EngineProcess::start(*program, {"--engine", "0"}, "mqdz-engine");
  if (!engine || !initEngineOn(**engine)) std::abort();
  return std::move(engine).value();
}

void BM_ThroughEngineProcess(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const ImageFile file = input(which);
  const ProcessOps o = ops(which);
  auto engine = startedEngine();
  const double own = ownCpuSeconds(), child = childCpuSeconds(engine->pid());
  for (auto _ : state) {
    auto result = processOn(*engine, file, o, Size{});
    if (!result) state.SkipWithError(result.error().c_str());
    benchmark::DoNotOptimize(result);
  }
  perImage(state, "host_cpu_us", ownCpuSeconds() - own);
  perImage(state, "engine_cpu_us", childCpuSeconds(engine->pid()) - child);
  label(state, file, which);
}

void BM_InProcess(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const ImageFile file = input(which);
  const ProcessOps o = ops(which);
  EngineCodecs codecs;
  if (!initEngine(codecs)) std::abort();
  const double own = ownCpuSeconds();
  for (auto _ : state) {
    // The pipeline takes its own copy, as the engine does when it reads a frame.
    auto result = runPipeline(file, o, Size{}, codecs);
    if (!result) state.SkipWithError(result.error().c_str());
    benchmark::DoNotOptimize(result);
  }
  perImage(state, "host_cpu_us", ownCpuSeconds() - own);
  label(state, file, which);
}

// What `mqdz-cli process` pays before its one image: start an engine and have it answer "init".
void BM_StartEngineAndInit(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(startedEngine());
}

BENCHMARK(BM_ThroughEngineProcess)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InProcess)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartEngineAndInit)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mqdz

BENCHMARK_MAIN();
