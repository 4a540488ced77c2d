/*
 * Drives an EnginePool with real engine processes and checks how it shares out tasks, recovers
 * from crashes, words its errors and cleans up. Tasks go in through processImage, and the tests
 * watch from outside: enginePid tells whether a slot's process was replaced, waitingTasks which
 * engine holds a task, and signals stop or kill an engine. Slots 0 and 1 take raster work once
 * initPool has succeeded, while SVG work has a lane of its own that does not wait for it.
 * outcome() turns a result into one string, so success and failure are compared alike.
 */
#include "pool/engine_pool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "pool/engine_request.h"
#include "support/pool_support.h"

namespace mqdz {
namespace {

using test::eventually;
using test::fixtureImage;
using test::opsOf;

// What the task held by an engine gets when that engine is killed.
constexpr const char* kCrashedBySigkill = "压缩引擎崩溃：引擎进程退出 (信号 9)";

// Name and type can be set apart from the bytes, because the pool and its engines go by them: the
// same JPEG named a.bmp is refused.
ImageFile photo(std::string name = "photo.jpg") {
  return fixtureImage("pipeline/photo_120x80.jpg", std::move(name), "image/jpeg");
}
ImageFile icon(std::string name = "icon.svg", std::string mime = "image/svg+xml") {
  return fixtureImage("pipeline/icon_200x100.svg", std::move(name), std::move(mime));
}
ImageFile animation(std::string name, std::string mime) {
  return fixtureImage("gif/anim_160x120_two_frames.gif", std::move(name), std::move(mime));
}

// Parsed once. The tests call this from several threads at a time, which the guarded
// initialisation of a local static allows.
const ProcessOps& compress() {
  static const ProcessOps kOps = opsOf(R"({"compress":{"enabled":true,"jpgQuality":70}})");
  return kOps;
}

std::string outcome(const Expected<ProcessResult>& result) {
  return result.ok() ? "ok " + result->filename : result.error();
}

// Signal 0 merely asks whether the process exists. A killed child stays as a zombie until it is
// waited for, so true means that it was reaped as well. Values of 0 and below are excluded because
// kill would take them for process groups.
bool processGone(pid_t pid) {
  return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Kills one engine the way the system would and waits until the pool has reaped it.
void killEngine(EnginePool& pool, int slot) {
  // The ASSERTs leave just this function; after a failure the calling test goes on.
  const pid_t pid = pool.enginePid(slot);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(eventually([&] { return processGone(pid); }));
}

// Crashes the engines of `slots` until the pool gives up on them: after each of the first three
// crashes the next task starts them again; the fourth within a minute leaves them down, which
// shows at the next task.
void takeDown(EnginePool& pool, std::initializer_list<int> slots) {
  for (int crash = 1; crash <= 4; ++crash) {
    std::vector<pid_t> before;
    for (int slot : slots) {
      before.push_back(pool.enginePid(slot));
      killEngine(pool, slot);
    }
    if (crash == 4) break;
    ASSERT_EQ(outcome(pool.processImage(photo(), compress(), {})), "ok photo.jpg") << crash;
    std::size_t i = 0;
    // A single photo has to bring back all the engines killed in this round: with slots {0, 1}
    // both must have new process ids, not just the one that ran the task. before was filled in the
    // order of slots, so i pairs them up.
    for (int slot : slots) ASSERT_NE(pool.enginePid(slot), before[i++]) << "restarted";
  }
}

// Process ids of this process's children whose program is mqdz-engine.
std::set<pid_t> engineChildren() {
  // Linux lists children under the thread that started them, so the lists of all threads are read;
  // an engine started from another thread would be missing from the main thread's list.
  std::set<pid_t> children;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream list(task.path() / "children");
    for (pid_t pid; list >> pid;) {
      // The kernel cuts this name to 15 characters; "mqdz-engine" has 11 and fits.
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      std::getline(comm, name);
      if (name == "mqdz-engine") children.insert(pid);
    }
  }
  return children;
}

// -1 is a valid nice value, so errno alone tells a failure and has to be cleared first. A pid of 0
// asks about the calling process.
int niceOf(pid_t pid) {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
  EXPECT_EQ(errno, 0) << pid;
  return nice;
}

// The pool is built for each test but not started, so a test decides itself when initPool runs.
class Pool : public ::testing::Test {
 protected:
  EnginePool pool{MQDZ_ENGINE_PATH};
};

TEST_F(Pool, InitStartsTwoEnginesAndTheSvgLaneOnce) {
  // Eight callers race to start the pool. All must be told of success, yet the process may have
  // exactly three engine children afterwards, so no caller started a surplus one.
  std::vector<std::future<Status>> calls;
  for (int i = 0; i < 8; ++i) {
    calls.push_back(std::async(std::launch::async, [this] { return pool.initPool(); }));
  }
  for (auto& call : calls) {
    const Status outcome = call.get();
    EXPECT_TRUE(outcome.ok()) << outcome.error();
  }
  EXPECT_TRUE(pool.allReady());
  const std::set<pid_t> expected{pool.enginePid(0), pool.enginePid(1),
                                 pool.enginePid(EnginePool::kSvgLane)};
  EXPECT_EQ(expected.size(), 3u);
  EXPECT_EQ(engineChildren(), expected);
  // The engines compress at the caller's priority; the lane's thumbnails yield to them.
  EXPECT_EQ(niceOf(pool.enginePid(0)), niceOf(0));
  EXPECT_EQ(niceOf(pool.enginePid(1)), niceOf(0));
  // Nice values end at 19, hence the cap for a test run that is itself already niced.
  EXPECT_EQ(niceOf(pool.enginePid(EnginePool::kSvgLane)), std::min(niceOf(0) + kLaneNiceness, 19));
}

// A caller that hands its file over holds no copy of the image while its engine works.
TEST_F(Pool, AFileHandedOverIsFreedOnceSentAndStillProcessed) {
  ASSERT_TRUE(pool.initPool().ok());
  for (ImageFile file : {photo(), icon()}) {
    const std::string name = file.name;
    // Copied before the move below empties file, so the thumbnail has bytes to work on.
    ImageFile again = file;
    EXPECT_EQ(outcome(pool.processImage(std::move(file), compress(), {})), "ok " + name);
    // A capacity of 0 shows that the memory was released and not merely cleared.
    EXPECT_TRUE(file.bytes.empty() && file.bytes.capacity() == 0) << name;
    if (name == "icon.svg") continue;  // the lane makes thumbnails of rasters only
    auto thumb = pool.thumbnail(std::move(again), 16);
    ASSERT_TRUE(thumb) << thumb.error();
    EXPECT_TRUE(again.bytes.empty() && again.bytes.capacity() == 0) << name;
  }
}

TEST_F(Pool, BeforeInitRasterTasksAreRefusedAndAfterItADeadEngineIsStartedByTheNextTask) {
  EXPECT_EQ(outcome(pool.processImage(photo(), compress(), {})), "压缩引擎未就绪");
  EXPECT_EQ(outcome(pool.processImage(icon(), compress(), {})), "ok icon.svg")
      << "SVG work does not wait for the engines";

  ASSERT_TRUE(pool.initPool().ok());
  const pid_t first = pool.enginePid(0);
  const pid_t other = pool.enginePid(1);
  killEngine(pool, 0);
  // The caller sees no error although engine 0 is dead: its task has the engine replaced, while
  // engine 1 keeps its process.
  EXPECT_EQ(outcome(pool.processImage(photo(), compress(), {})), "ok photo.jpg");
  EXPECT_NE(pool.enginePid(0), first);
  EXPECT_EQ(pool.enginePid(1), other);
  EXPECT_TRUE(pool.allReady());
}

// One task after the other goes to the engine that has been free longest, so both take turns:
// each task is seen held by the stopped engine whose turn it is.
TEST_F(Pool, OneTaskAtATimeTakesTurnsOnBothEngines) {
  ASSERT_TRUE(pool.initPool().ok());
  for (int i = 0; i < 4; ++i) {
    // Runs 0, 1, 0, 1. The engine expected to be next is stopped, so the task sticks there and
    // waitingTasks(slot) becomes 1; sent to the other engine, it would be answered and the count
    // would stay 0. The engine must be continued before task.get(), which would otherwise wait for
    // it.
    const int slot = i % 2;
    const pid_t engine = pool.enginePid(slot);
    ASSERT_EQ(::kill(engine, SIGSTOP), 0);
    auto task = std::async(std::launch::async,
                           [this] { return outcome(pool.processImage(photo(), compress(), {})); });
    EXPECT_TRUE(eventually([&] { return pool.waitingTasks(slot) == 1; })) << i;
    ASSERT_EQ(::kill(engine, SIGCONT), 0);
    EXPECT_EQ(task.get(), "ok photo.jpg");
  }
}

TEST_F(Pool, WithOneEngineDownEveryTaskGoesToTheOther) {
  ASSERT_TRUE(pool.initPool().ok());
  takeDown(pool, {1});
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    seen.push_back(outcome(pool.processImage(photo(), compress(), {120, 80})));
    // Photos 0 and 2 are each followed by an icon, which gives the six outcomes expected below.
    if (i % 2 == 0) seen.push_back(outcome(pool.processImage(icon(), compress(), {})));
  }
  const std::vector<std::string> expected = {"ok photo.jpg", "ok icon.svg", "ok photo.jpg",
                                             "ok photo.jpg", "ok icon.svg", "ok photo.jpg"};
  EXPECT_EQ(seen, expected);
  // A slot that was given up reports 0 rather than the process id of its last engine.
  EXPECT_EQ(pool.enginePid(1), 0);
  EXPECT_FALSE(pool.allReady());
}

// A stalled engine holds one task; the others go to the engine that works. When the stalled one
// is killed, only its task fails.
TEST_F(Pool, NoTaskWaitsBehindAStalledEngineAndItsCrashFailsOnlyTheTaskItHeld) {
  ASSERT_TRUE(pool.initPool().ok());
  const pid_t survivor = pool.enginePid(1);
  ASSERT_EQ(::kill(pool.enginePid(0), SIGSTOP), 0);
  std::vector<std::future<Expected<ProcessResult>>> tasks;
  for (int i = 0; i < 6; ++i) {
    tasks.push_back(std::async(std::launch::async, [this] {
      return pool.processImage(photo(), compress(), {120, 80});
    }));
  }
  const auto answered = [&] {
    int n = 0;
    // Waiting for zero seconds just peeks, so the futures can still be read later; each ready one
    // adds 1.
    for (auto& t : tasks) n += t.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    return n;
  };
  // Both halves are needed: with one of the six tasks held by the stopped engine 0, the five
  // answers must have come from engine 1.
  ASSERT_TRUE(eventually([&] { return pool.waitingTasks(0) == 1 && answered() == 5; }));
  ASSERT_EQ(::kill(pool.enginePid(0), SIGKILL), 0);

  // Which of the six callers got the stalled engine is up to the scheduler, so the outcomes are
  // compared without their order.
  std::multiset<std::string> outcomes;
  for (auto& t : tasks) outcomes.insert(outcome(t.get()));
  const std::multiset<std::string> expected = {"ok photo.jpg", "ok photo.jpg", "ok photo.jpg",
                                               "ok photo.jpg", "ok photo.jpg", kCrashedBySigkill};
  EXPECT_EQ(outcomes, expected);
  EXPECT_EQ(pool.enginePid(1), survivor);
  EXPECT_EQ(::kill(survivor, 0), 0) << "the other engine is untouched";

  // The tasks that come after run on both engines again, engine 0 started anew.
  const pid_t crashed = pool.enginePid(0);
  std::vector<std::future<std::string>> batch;
  for (int i = 0; i < 8; ++i) {
    batch.push_back(std::async(std::launch::async, [this] {
      return outcome(pool.processImage(photo(), compress(), {120, 80}));
    }));
  }
  for (auto& task : batch) EXPECT_EQ(task.get(), "ok photo.jpg");
  EXPECT_NE(pool.enginePid(0), crashed);
  EXPECT_EQ(pool.enginePid(1), survivor);
  EXPECT_TRUE(pool.allReady());
}

TEST_F(Pool, MoreThanThreeCrashesInAMinuteLeaveTheSlotDownForGood) {
  ASSERT_TRUE(pool.initPool().ok());
  const pid_t survivor = pool.enginePid(1);
  takeDown(pool, {0});
  // Four tasks give a pool that still retried the slot several chances to start a fifth engine.
  const std::vector<std::string> expected(4, "ok photo.jpg");
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    seen.push_back(outcome(pool.processImage(photo(), compress(), {})));
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(pool.enginePid(0), 0) << "no fifth engine was started";
  EXPECT_EQ(pool.enginePid(1), survivor);
  EXPECT_FALSE(pool.allReady());
}

// A request that cannot go out in one frame is the file's fault, not the engine's: it says what
// is too large, and the engine goes on.
TEST_F(Pool, ARequestTooLargeForOneFrameIsRefusedWithoutACrash) {
  ASSERT_TRUE(pool.initPool().ok());
  const pid_t engine = pool.enginePid(0);
  // The name alone, 1,048,576 letters and the ending, is longer than the largest header that the
  // FrameRefusal cases below let through, 1,048,556 bytes.
  ImageFile longName = photo(std::string(1 << 20, 'a') + ".jpg");
  EXPECT_EQ(outcome(pool.processImage(longName, compress(), {})),
            "文件名或处理参数过长，无法交给压缩引擎");
  EXPECT_EQ(pool.enginePid(0), engine);
  EXPECT_TRUE(pool.allReady());
  EXPECT_EQ(outcome(pool.processImage(photo(), compress(), {})), "ok photo.jpg");
}

TEST(FrameRefusal, NamesWhatIsTooLarge) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  // Both limits are tried on either side. Exactly 2 GiB of payload passes and one byte more does
  // not; sizes are rounded up to whole MB, so that byte reads 2049 and not a puzzling 2048, and 5
  // GiB reads 5 x 1024 = 5120. A header may have (1 << 20) - 20 bytes. The sizes are plain
  // numbers, so no large buffer is needed.
  const std::tuple<std::size_t, std::uint64_t, std::optional<std::string>> cases[] = {
      {200, 2 * kGiB, std::nullopt},
      {200, 2 * kGiB + 1, "图片文件过大 (2049 MB)，超过压缩引擎可接收的 2048 MB 上限"},
      {200, 5 * kGiB, "图片文件过大 (5120 MB)，超过压缩引擎可接收的 2048 MB 上限"},
      {(1 << 20) - 20, 0, std::nullopt},
      {(1 << 20) - 19, 0, "文件名或处理参数过长，无法交给压缩引擎"},
  };
  for (const auto& [header, payload, refusal] : cases) {
    EXPECT_EQ(frameRefusal(header, payload), refusal) << header << " " << payload;
  }
}

TEST_F(Pool, ConcurrentCallersEachGetTheirOwnResult) {
  ASSERT_TRUE(pool.initPool().ok());
  std::vector<std::future<std::string>> calls;
  for (int i = 0; i < 8; ++i) {
    calls.push_back(std::async(std::launch::async, [this, i] {
      // Widths run from 20 to 90, one per caller, so a result handed to the wrong caller shows in
      // its name and size.
      const std::string width = std::to_string(20 + 10 * i);
      const ProcessOps ops = opsOf(("{\"resize\":{\"width\":" + width + "}}").c_str());
      const ImageFile file = i % 4 == 3 ? icon() : photo();
      auto result = pool.processImage(file, ops, {});
      if (!result) return result.error();
      return result->filename + " " + std::to_string(result->width) + "x" +
             std::to_string(result->height) + " " + result->blob.mimeType;
    }));
  }
  // Heights are rounded up: the 120x80 photo at width 20 gives 13.33, expected as 14, and at width
  // 80 gives 53.33, expected as 54. Calls 3 and 7 send the 200x100 icon, so width 50 gives 25.
  const std::vector<std::string> expected = {
      "photo_20x14.jpg 20x14 image/jpeg", "photo_30x20.jpg 30x20 image/jpeg",
      "photo_40x27.jpg 40x27 image/jpeg", "icon_50x25.svg 50x25 image/svg+xml",
      "photo_60x40.jpg 60x40 image/jpeg", "photo_70x47.jpg 70x47 image/jpeg",
      "photo_80x54.jpg 80x54 image/jpeg", "icon_90x45.svg 90x45 image/svg+xml",
  };
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].get(), expected[i]);
}

TEST_F(Pool, EngineFailuresReachTheCallerWithTheirMessage) {
  ASSERT_TRUE(pool.initPool().ok());
  const ProcessOps emptyCrop =
      opsOf(R"({"crop":{"enabled":true,"region":{"x":0,"y":0,"width":0,"height":5}}})");
  EXPECT_EQ(outcome(pool.processImage(photo(), emptyCrop, {})), "无效的裁剪区域");
  // The type and the bytes are still JPEG; the ending .bmp is enough for the refusal.
  EXPECT_EQ(outcome(pool.processImage(photo("a.bmp"), compress(), {})), "不支持的格式");
  EXPECT_TRUE(pool.allReady()) << "a failed task changes nothing";
}

// Scaling and the kept EXIF run inside the engines' sandbox like every other step, and the
// result says that it was scaled.
TEST_F(Pool, ScaledResultsAndKeptMetadataComeBackFromTheSandboxedEngines) {
  ASSERT_TRUE(pool.initPool().ok());
  const ProcessOps ops = opsOf(R"({"compress":{"enabled":true,"maxEdge":40,"keepMetadata":true}})");
  struct Case {
    ImageFile file;
    bool scaled;
    Size reported;
  };
  // maxEdge bounds the longer side at 40: 120x80 and 60x40 both become 40 x 26.67, reported as
  // 40x27, and 160x120 becomes 40x30. The SVG keeps its 200x100 although it is larger than the
  // edge.
  const Case cases[] = {
      {photo(), true, {40, 27}},
      {fixtureImage("pipeline/badge_60x40.png", "badge.png", "image/png"), true, {40, 27}},
      {animation("anim.gif", "image/gif"), true, {40, 30}},
      // Shown 16 x 32 with its EXIF turned upright: within the edge, so only the EXIF is new.
      {fixtureImage("decode/orientation_6_portrait_stored_landscape.jpg", "turned.jpg",
                    "image/jpeg"),
       false,
       {16, 32}},
      {icon(), false, {200, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.name);
    auto result = pool.processImage(c.file, ops, c.reported);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->scaled, c.scaled);
    EXPECT_EQ(result->width, c.reported.width);
    EXPECT_EQ(result->height, c.reported.height);
    EXPECT_EQ(result->filename, c.file.name);
  }
  auto turned = pool.processImage(
      fixtureImage("decode/orientation_6_portrait_stored_landscape.jpg", "t.jpg", "image/jpeg"),
      ops, {});
  ASSERT_TRUE(turned) << turned.error();
  // The length is given because the marker ends in two zero bytes; without it the view would stop
  // after "Exif".
  const std::string_view exif("Exif\0\0", 6);
  EXPECT_NE(
      std::search(turned->blob.bytes.begin(), turned->blob.bytes.end(), exif.begin(), exif.end()),
      turned->blob.bytes.end())
      << "the EXIF was kept";
  EXPECT_TRUE(pool.allReady()) << "no engine died on the way";
}

TEST(PoolRouting, SvgByTypeOrNameGoesToTheLaneWhichHasNoGifOptimiser) {
  EnginePool pool{MQDZ_ENGINE_PATH};
  ASSERT_TRUE(pool.initPool().ok());
  // With both raster engines down, the outcome tells where a task went: raster work is refused as
  // not ready, while the lane still answers.
  takeDown(pool, {0, 1});
  const auto crop =
      opsOf(R"({"crop":{"enabled":true,"region":{"x":0,"y":0,"width":9,"height":9}}})");
  struct Case {
    ImageFile file;
    ProcessOps ops;
    std::string outcome;
  };
  // One sign is enough for the lane: logo.SVG gets there by its name despite the PNG type, and the
  // files typed image/svg+xml by their type whatever they contain. The lane then refuses what it
  // cannot do, such as a name without an ending, a GIF or the crop of a PNG. Just
  // photo("pic.png"), with neither sign, meets the dead engines.
  const Case cases[] = {
      {icon("logo.SVG", "image/png"), compress(), "ok logo.SVG"},
      {icon("logo", "image/svg+xml"), compress(), "不支持的格式"},
      {animation("pic.gif", "image/svg+xml"), compress(), "GIF 引擎未就绪"},
      {animation("pic.gif", "image/svg+xml"), crop, "GIF 引擎未就绪"},
      {photo("pic.png"), crop, "压缩引擎未就绪"},
      {fixtureImage("pipeline/badge_60x40.png", "pic.png", "image/svg+xml"), crop,
       "SVG 光栅化仅支持在主线程执行"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(pool.processImage(c.file, c.ops, {})), c.outcome) << c.file.name;
  }
}

TEST(PoolInitFailure, IsKeptForGoodWhileSvgWorkGoesOn) {
  // Declared before the pool, so the variable is set when the engines start and stays set until
  // the pool is gone.
  test::ScopedEnv noGifsicle("MQDZ_GIFSICLE", "/nonexistent/gifsicle");
  EnginePool pool{MQDZ_ENGINE_PATH};
  const Status first = pool.initPool();
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error(), "找不到 gifsicle 程序: /nonexistent/gifsicle");
  // The ids are noted whatever they are; a second initPool that started new engines would change
  // them.
  const pid_t engine0 = pool.enginePid(0);
  const pid_t engine1 = pool.enginePid(1);

  const Status second = pool.initPool();
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), first.error());
  EXPECT_EQ(pool.enginePid(0), engine0) << "nothing is started again";
  EXPECT_EQ(pool.enginePid(1), engine1);
  EXPECT_FALSE(pool.allReady());

  EXPECT_EQ(outcome(pool.processImage(photo(), compress(), {})), "压缩引擎未就绪");
  EXPECT_EQ(outcome(pool.processImage(photo(), compress(), {})), "压缩引擎未就绪");
  // Half the width of the 200x100 icon gives 100x50, which also goes into the file name.
  auto svg = pool.processImage(icon(), opsOf(R"({"resize":{"width":100}})"), {});
  ASSERT_TRUE(svg.ok()) << svg.error();
  EXPECT_EQ(svg->filename, "icon_100x50.svg");
  EXPECT_EQ(svg->blob.mimeType, "image/svg+xml");
}

TEST(PoolInitFailure, MissingEngineProgramIsACrash) {
  // Constructing the pool with a wrong path reports nothing; the failure comes from initPool. SVG
  // work meets the same text, as its lane runs the same program.
  EnginePool pool{"/nonexistent/mqdz-engine"};
  const Status init = pool.initPool();
  ASSERT_FALSE(init.ok());
  EXPECT_EQ(init.error(), "压缩引擎崩溃：找不到 mqdz-engine: /nonexistent/mqdz-engine");
  EXPECT_EQ(outcome(pool.processImage(icon(), compress(), {})), init.error());

  test::ScopedEnv engine("MQDZ_ENGINE", MQDZ_ENGINE_PATH);
  EnginePool overridden{"/nonexistent/mqdz-engine"};
  EXPECT_TRUE(overridden.initPool().ok()) << "MQDZ_ENGINE wins over the given path";
}

TEST(PoolLifetime, DestroyingThePoolEndsAndReapsEveryEngine) {
  std::vector<pid_t> pids;
  {
    EnginePool pool{MQDZ_ENGINE_PATH};
    ASSERT_TRUE(pool.initPool().ok());
    for (int slot : {0, 1, EnginePool::kSvgLane}) pids.push_back(pool.enginePid(slot));
  }
  for (pid_t pid : pids) {
    EXPECT_TRUE(processGone(pid)) << pid;
    // waitpid would give 0 for a child still running and the process id for a zombie; -1 says that
    // there is no such child any more.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "no zombie left to reap";
  }
  EXPECT_TRUE(engineChildren().empty());
}

TEST(PoolLifetime, ADeadSvgLaneIsStartedAgainByTheNextSvgTask) {
  EnginePool pool{MQDZ_ENGINE_PATH};
  // initPool is not called in this test, so the lane has to start, and later restart, apart from
  // the two raster engines.
  ASSERT_EQ(outcome(pool.processImage(icon(), compress(), {})), "ok icon.svg");
  const pid_t first = pool.enginePid(EnginePool::kSvgLane);
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  ASSERT_TRUE(eventually([&] { return processGone(first); }));
  EXPECT_EQ(outcome(pool.processImage(icon(), compress(), {})), "ok icon.svg");
  EXPECT_NE(pool.enginePid(EnginePool::kSvgLane), first);
  // Niceness belongs to a process and went with the old one, so the new lane has to be given it
  // again.
  EXPECT_EQ(niceOf(pool.enginePid(EnginePool::kSvgLane)), std::min(niceOf(0) + kLaneNiceness, 19));
}

TEST(SvgRouting, ByExactTypeOrNameEndingInAnyCase) {
  // The ending is matched in any case, the type exactly, so image/SVG+xml does not count. "svg"
  // lacks the dot and "a.svgz" goes on after the ending, but ".svg" alone matches: nothing has to
  // stand before the dot.
  const std::pair<ImageFile, bool> cases[] = {
      {ImageFile{"a.svg", "", {}}, true},
      {ImageFile{"A.SvG", "image/png", {}}, true},
      {ImageFile{"a.png", "image/svg+xml", {}}, true},
      {ImageFile{"a.png", "image/SVG+xml", {}}, false},
      {ImageFile{"svg", "", {}}, false},
      {ImageFile{"a.svgz", "", {}}, false},
      {ImageFile{".svg", "", {}}, true},
  };
  for (const auto& [file, lane] : cases) EXPECT_EQ(isSvg(file), lane) << file.name;
}

}  // namespace
}  // namespace mqdz
