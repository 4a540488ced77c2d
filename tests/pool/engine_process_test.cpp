/*
 * Runs a real mqdz-engine child and checks both ends of its pipe protocol. Through EngineProcess,
 * call() turns the asynchronous send into a blocking one, so tests can check request numbering and
 * the error a dead engine gives. PendingTasks is tested alone, without a process. RawEngine
 * bypasses the pool: it writes bytes to the engine's stdin and reads replies from stdout and
 * diagnostics from stderr. Its tests write first, then close the input, then collect the exit
 * status.
 */
#include "pool/engine_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <string>

#include "base/version_stamp.h"
#include "engine/protocol/frame.h"
#include "engine/protocol/protocol.h"
#include "pool/pending_tasks.h"
#include "support/pool_support.h"

extern char** environ;

namespace mqdz {
namespace {

using nlohmann::json;

// Sends one request and waits for what comes back.
Expected<EngineReply> call(EngineProcess& engine, json header, ByteView payload = {}) {
  // Shared ownership keeps the promise alive while the handler finishes set_value, even if get()
  // has already returned here. The handler must run exactly once: a second set_value throws, and
  // without a first one get() waits forever.
  auto promise = std::make_shared<std::promise<Expected<EngineReply>>>();
  auto answer = promise->get_future();
  engine.send(std::move(header), payload,
              [promise](Expected<EngineReply> reply) { promise->set_value(std::move(reply)); });
  return answer.get();
}

TEST(EngineProcess, NumbersRequestsFromOneAndPairsTheReplies) {
  auto engine = EngineProcess::start(MQDZ_ENGINE_PATH, {"--engine", "0"}, "test");
  ASSERT_TRUE(engine.ok()) << engine.error();
  auto init = call(**engine, initRequestHeader());
  ASSERT_TRUE(init.ok()) << init.error();
  EXPECT_EQ(init->header, initReplyHeader(1, versionStamp()));

  auto ping = call(**engine, json{{"type", "ping"}});
  ASSERT_TRUE(ping.ok()) << ping.error();
  EXPECT_EQ(ping->header["taskId"], 2);
  EXPECT_EQ(ping->header["message"], "未知的 Worker 消息类型: ping");
  EXPECT_TRUE((*engine)->alive());
  // Read right after the handler fulfilled the promise, so an entry has to leave the waiting list
  // before its handler runs.
  EXPECT_EQ((*engine)->waiting(), 0u);
}

TEST(EngineProcess, DeathReasonNamesTheExitAndTheLastDiagnostic) {
  auto engine = EngineProcess::start(MQDZ_ENGINE_PATH, {"--no-such-option"}, "test");
  // Starting succeeds because the program does run; it rejects the option itself, so the failure
  // surfaces in the first call.
  ASSERT_TRUE(engine.ok()) << engine.error();
  auto first = call(**engine, initRequestHeader());
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error(), "引擎进程退出 (状态 2): mqdz-engine: 未知参数: --no-such-option");
  EXPECT_FALSE((*engine)->alive());
  auto later = call(**engine, initRequestHeader());
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.error(), first.error()) << "a dead engine answers at once";
}

TEST(EngineProcess, ProgramThatCannotStartFailsAtOnce) {
  auto engine = EngineProcess::start("/nonexistent/mqdz-engine", {}, "test");
  ASSERT_FALSE(engine.ok());
  EXPECT_EQ(engine.error(),
            "无法启动 mqdz-engine (/nonexistent/mqdz-engine): No such file or directory");
}

TEST(PendingTasks, RepliesForIdsNotWaitingAreDropped) {
  PendingTasks pending;
  int calls = 0;
  pending.add(2, [&](Expected<EngineReply>) { ++calls; });
  EXPECT_FALSE(pending.take(7)) << "never sent";
  auto handler = pending.take(2);
  ASSERT_TRUE(handler);
  (*handler)(EngineReply{});
  EXPECT_FALSE(pending.take(2)) << "already answered";
  EXPECT_EQ(calls, 1);
  pending.add(3, [](Expected<EngineReply>) {});
  pending.add(4, [](Expected<EngineReply>) {});
  // Ids 3 and 4 remain, since 2 was taken above; takeAll must also leave the list empty.
  EXPECT_EQ(pending.takeAll().size(), 2u);
  EXPECT_EQ(pending.size(), 0u);
}

// mqdz-engine on raw pipes, to feed it frames no well-behaved pool would send.
class RawEngine {
 public:
  // O_CLOEXEC closes the original pipe ends in the child, while the dup2 copies on 0, 1 and 2 stay
  // open. Otherwise the engine would hold a write end of its own stdin and see no end of input.
  RawEngine() {
    int in[2], out[2], err[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    char program[] = MQDZ_ENGINE_PATH;
    char* argv[] = {program, nullptr};
    EXPECT_EQ(posix_spawn(&pid_, program, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copies of the child's ends closed, reading err_ reaches its end once the
    // engine exits.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }
  // Input closes before the wait, or the engine and this destructor would wait for each other.
  ~RawEngine() {
    closeInput();
    if (pid_ > 0) exitStatus();
    close(out_);
    close(err_);
  }
  void write(const Bytes& bytes) {
    ASSERT_EQ(::write(in_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void closeInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }
  json reply() {
    auto frame = readFrame(out_);
    EXPECT_TRUE(frame.ok() && frame->has_value());
    if (!frame.ok() || !frame->has_value()) return json();
    return parseHeader((*frame)->header).value_or(json());
  }
  int exitStatus() {
    int status = 0;
    waitpid(pid_, &status, 0);
    // Marks the child as reaped, so the destructor skips a second wait; waitpid(-1) would take any
    // child.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Reads until the engine's stderr closes, so call it once the engine is ending.
  std::string diagnostics() {
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(err_, buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
};

// Length prefix, header, then an eight-byte payload length of zero. Only the lowest length byte is
// set, so headers must stay under 256 bytes: the 12-character {"taskId":3, becomes 12 0 0 0, the
// text and eight zeros, 24 bytes.
Bytes frameBytes(const std::string& header) {
  std::string text(4, '\0');
  text[0] = static_cast<char>(header.size());
  text += header;
  text.append(8, '\0');
  return Bytes(text.begin(), text.end());
}

TEST(EngineRobustness, MalformedHeadersAreAnsweredAndTheEngineGoesOn) {
  RawEngine engine;
  engine.write(frameBytes("{\"taskId\":3,"));
  EXPECT_EQ(engine.reply(), json::parse(R"({"type":"error","taskId":null,
                                           "message":"消息头不是有效的 JSON 对象"})"));
  engine.write(frameBytes(R"({"type":"process","taskId":4,"file":{}})"));
  EXPECT_EQ(engine.reply(), json::parse(R"({"type":"error","taskId":4,
                                           "message":"消息缺少字段: file.name"})"));
  engine.write(frameBytes(R"({"type":"init","taskId":5})"));
  EXPECT_EQ(engine.reply()["type"], "ok");
  engine.closeInput();
  EXPECT_EQ(engine.exitStatus(), 0) << "the end of its input ends the engine cleanly";
}

TEST(EngineRobustness, UntrustworthyLengthsEndTheEngineWithADiagnostic) {
  // Lengths are little-endian: 0x40 in the eighth byte is 2^62. The first case ends after its
  // prefix, so the length must be rejected before the header is read. The last promises 9 payload
  // bytes and delivers 2.
  const std::pair<Bytes, std::string> cases[] = {
      {Bytes{0xff, 0xff, 0xff, 0xff}, "mqdz-engine: 消息头过长: 4294967295 字节\n"},
      {Bytes{2, 0, 0, 0, '{', '}', 0, 0, 0, 0, 0, 0, 0, 0x40},
       "mqdz-engine: 消息内容过长: 4611686018427387904 字节\n"},
      {Bytes{2, 0, 0, 0, '{', '}', 9, 0, 0, 0, 0, 0, 0, 0, 1, 2}, "mqdz-engine: 消息帧不完整\n"},
  };
  for (const auto& [bytes, diagnostic] : cases) {
    RawEngine engine;
    engine.write(bytes);
    engine.closeInput();
    EXPECT_EQ(engine.exitStatus(), 3);
    EXPECT_EQ(engine.diagnostics(), diagnostic);
  }
}

}  // namespace
}  // namespace mqdz
