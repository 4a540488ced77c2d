/*
 * Exercises message framing over real pipes and the JSON headers that describe requests and
 * replies. A frame is a 4-byte little-endian header length, the header text, an 8-byte
 * little-endian payload length and the payload. Frame tests feed one end of a PipeEnds and call
 * readFrame on the other, whose result is an error, a frame, or a clean end without a frame.
 * Record tests skip the pipe: they build a header with the writing function, sometimes alter it,
 * and pass it with separate payload bytes to the matching reader.
 */
#include "engine/protocol/protocol.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "engine/protocol/frame.h"

namespace mqdz {
namespace {

using nlohmann::json;

// Both ends of a pipe, closed on destruction.
struct PipeEnds {
  // -1 means no open descriptor. Both stay that way if pipe2 fails, and the closing code then
  // skips them.
  int read = -1;
  int write = -1;
  PipeEnds() {
    int fds[2];
    // O_CLOEXEC keeps the ends out of any program started by exec; a write end held open there
    // would stop the reader from ever seeing the end of the stream.
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~PipeEnds() {
    closeWrite();
    if (read >= 0) close(read);
  }
  // Resetting to -1 makes a second call harmless, so a test can close early to signal the end of
  // the stream and the destructor can still call this.
  void closeWrite() {
    if (write >= 0) close(write);
    write = -1;
  }
};

// Takes ints so that tables can mix characters and values such as 0xff without narrowing errors.
Bytes raw(std::initializer_list<int> bytes) {
  Bytes out;
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

// Expects one write to take everything while nobody is reading yet, so use it only for input that
// fits in the pipe's buffer.
void writeRaw(int fd, const Bytes& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(Frame, RoundTripsHeaderAndAPayloadThatGrowsInSeveralSteps) {
  PipeEnds pipe;
  Bytes payload((std::size_t{20} << 20) + 7);
  // Since 31 is odd, the pattern runs through all 256 byte values before repeating, so lost or
  // shifted bytes show up unless the shift is a multiple of 256.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 31);
  const std::string header = R"({"type":"process","taskId":2,"file":{"name":"图.jpg"}})";
  // The payload of 20 MiB and 7 bytes is far larger than a pipe's buffer, so writeFrame blocks
  // until someone reads. Writing and reading on one thread would deadlock.
  std::thread writer([&] {
    EXPECT_TRUE(writeFrame(pipe.write, header, payload).ok());
    EXPECT_TRUE(writeFrame(pipe.write, "{}", {}).ok());
    pipe.closeWrite();
  });
  auto first = readFrame(pipe.read);
  auto second = readFrame(pipe.read);
  auto end = readFrame(pipe.read);
  // Join before any ASSERT: a failed one returns from the test, and destroying a thread that is
  // still joinable terminates the process.
  writer.join();
  ASSERT_TRUE(first.ok() && first->has_value());
  EXPECT_EQ((*first)->header, header);
  EXPECT_EQ((*first)->payload, payload);
  ASSERT_TRUE(second.ok() && second->has_value());
  EXPECT_EQ((*second)->header, "{}");
  EXPECT_TRUE((*second)->payload.empty());
  ASSERT_TRUE(end.ok());
  EXPECT_FALSE(end->has_value()) << "a stream closed between frames ends cleanly";
}

TEST(Frame, ReadsAFrameDeliveredOneByteAtATime) {
  PipeEnds pipe;
  std::thread writer([&] {
    const Bytes frame = raw({2, 0, 0, 0, '{', '}', 3, 0, 0, 0, 0, 0, 0, 0, 7, 8, 9});
    // Single-byte writes can make each read return less than asked, even within a length field, so
    // readFrame has to keep reading until a part is complete.
    for (std::uint8_t b : frame) ASSERT_EQ(write(pipe.write, &b, 1), 1);
    pipe.closeWrite();
  });
  auto frame = readFrame(pipe.read);
  writer.join();
  ASSERT_TRUE(frame.ok() && frame->has_value());
  EXPECT_EQ((*frame)->header, "{}");
  EXPECT_EQ((*frame)->payload, raw({7, 8, 9}));
}

TEST(Frame, RefusesBrokenStreams) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string message;
  };
  // Both limits are inclusive. A third length byte of 0x10 means 16 × 65536 = 1048576, which is
  // accepted and then found incomplete, while 1048577 is refused as too long. The payload limit
  // works the same way around 2147483648. The last row needs an unsigned 64-bit length, since a
  // signed one would turn it into -1.
  const Case cases[] = {
      {"stream ends inside the header length", raw({5, 0}), "消息帧不完整"},
      {"stream ends inside the header", raw({5, 0, 0, 0, '{'}), "消息帧不完整"},
      {"stream ends before the payload length", raw({2, 0, 0, 0, '{', '}', 1}), "消息帧不完整"},
      {"stream ends inside the payload", raw({2, 0, 0, 0, '{', '}', 4, 0, 0, 0, 0, 0, 0, 0, 1}),
       "消息帧不完整"},
      {"a 1 MiB header claimed, 1 byte sent", raw({0, 0, 0x10, 0, '{'}), "消息帧不完整"},
      {"a 2 GiB payload claimed, 1 byte sent",
       raw({2, 0, 0, 0, '{', '}', 0, 0, 0, 0x80, 0, 0, 0, 0, 1}), "消息帧不完整"},
      {"header length above 1 MiB", raw({1, 0, 0x10, 0}), "消息头过长: 1048577 字节"},
      {"header length of 4 GiB", raw({0xff, 0xff, 0xff, 0xff}), "消息头过长: 4294967295 字节"},
      {"payload length above 2 GiB", raw({2, 0, 0, 0, '{', '}', 1, 0, 0, 0x80, 0, 0, 0, 0}),
       "消息内容过长: 2147483649 字节"},
      {"payload length of 2^64 - 1",
       raw({2, 0, 0, 0, '{', '}', 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}),
       "消息内容过长: 18446744073709551615 字节"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PipeEnds pipe;
    writeRaw(pipe.write, c.bytes);
    // Closing before the read turns missing bytes into an end of stream; with the write end open
    // readFrame would wait forever.
    pipe.closeWrite();
    auto frame = readFrame(pipe.read);
    ASSERT_FALSE(frame.ok());
    EXPECT_EQ(frame.error(), c.message);
  }
}

TEST(Frame, WriteToAClosedReaderFailsWithoutKillingTheWriter) {
  PipeEnds pipe;
  close(pipe.read);
  // Already closed by hand, so the destructor must not close the number again; it may belong to
  // another file by then.
  pipe.read = -1;
  // gtest would die from SIGPIPE's default action; the engine ignores it the same way.
  const auto previous = signal(SIGPIPE, SIG_IGN);
  const Status written = writeFrame(pipe.write, "{}", raw({1, 2, 3}));
  // Restored before the assertions, because a failed ASSERT would leave SIGPIPE ignored for the
  // tests that follow.
  signal(SIGPIPE, previous);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), std::string("写入消息失败: ") + std::strerror(EPIPE));
}

TEST(ProtocolRecords, ProcessRequestNeedsAFileWithAName) {
  const ImageFile file{"a.png", "image/png", Bytes{1, 2}};
  json header = processRequestHeader(file, ProcessOps{}, Size{640, 480});
  // processRequestHeader is given no task id, so the test adds one to the finished header.
  header["taskId"] = 9;
  auto request = readProcessRequest(header, Bytes{1, 2});
  ASSERT_TRUE(request.ok()) << request.error();
  EXPECT_EQ(request->taskId, 9);
  EXPECT_EQ(request->file.name, "a.png");
  EXPECT_EQ(request->file.mimeType, "image/png");
  EXPECT_EQ(request->file.bytes, (Bytes{1, 2}));
  EXPECT_EQ(request->initialSize.width, 640);
  EXPECT_EQ(request->initialSize.height, 480);

  // A "file" that is not an object counts as missing, and the message for an inner field gives its
  // dotted path.
  const std::pair<const char*, const char*> broken[] = {
      {R"({"type":"process","taskId":1})", "消息缺少字段: file"},
      {R"({"type":"process","taskId":1,"file":"a.png"})", "消息缺少字段: file"},
      {R"({"type":"process","taskId":1,"file":{"mimeType":"image/png"}})",
       "消息缺少字段: file.name"},
  };
  for (const auto& [text, message] : broken) {
    auto failed = readProcessRequest(json::parse(text), {});
    ASSERT_FALSE(failed.ok()) << text;
    EXPECT_EQ(failed.error(), message);
  }
}

TEST(ProtocolRecords, InitialSizeSidesThatAreNotPositiveNumbersAreUnknown) {
  // Fractions are cut off (640.7 gives 640), but numeric text is not converted here as it is for
  // the resize operation. 0 stands for an unknown side, and each side is judged alone.
  const std::pair<const char*, Size> cases[] = {
      {R"({"width":640,"height":480})", {640, 480}},
      {R"({"width":640.7})", {640, 0}},
      {R"({"width":"640","height":-3})", {0, 0}},
      {R"(null)", {0, 0}},
  };
  for (const auto& [text, expected] : cases) {
    const Size size = sizeFromJson(json::parse(text));
    EXPECT_EQ(size.width, expected.width) << text;
    EXPECT_EQ(size.height, expected.height) << text;
  }
}

TEST(ProtocolRecords, RepliesTurnIntoResultsOrTheirMessage) {
  ProcessResult result{ImageFile{"a_2x1.png", "image/png", Bytes{5}}, "a_2x1.png", 2, 1};
  auto ok = readProcessReply(okReplyHeader(3, &result), Bytes{5});
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->filename, "a_2x1.png");
  EXPECT_EQ(ok->blob.name, "a_2x1.png");
  EXPECT_EQ(ok->blob.mimeType, "image/png");
  EXPECT_EQ(ok->blob.bytes, Bytes{5});
  EXPECT_EQ(ok->width, 2);
  EXPECT_EQ(ok->height, 1);
  EXPECT_FALSE(ok->scaled);
  // Whether the compress step scaled travels as a boolean; anything else reads as not scaled.
  for (const bool scaled : {true, false}) {
    result.scaled = scaled;
    auto back = readProcessReply(okReplyHeader(3, &result), Bytes{5});
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->scaled, scaled);
    EXPECT_EQ(okReplyHeader(3, &result)["result"].contains("scaled"), scaled)
        << "written only when it happened";
  }
  for (const json& notTrue : {json("true"), json(1), json(nullptr)}) {
    // The loop above ended with scaled false, so this header has no such key until the next line
    // adds one of the wrong type.
    json header = okReplyHeader(3, &result);
    header["result"]["scaled"] = notTrue;
    EXPECT_FALSE(readProcessReply(header, Bytes{5})->scaled) << notTrue;
  }
  EXPECT_TRUE(readInitReply(initReplyHeader(1, "26.10.150900"), "26.10.150900").ok());
  // An engine of another build, or one that names no version, is refused even though it says ok.
  const std::pair<json, std::string> otherBuilds[] = {
      {initReplyHeader(1, "26.09.081007"),
       "压缩引擎版本不符: 引擎 26.09.081007，程序 26.10.150900"},
      {okReplyHeader(1, nullptr), "压缩引擎版本不符: 引擎 ，程序 26.10.150900"},
  };
  // The second header names no version, which reads as empty text and leaves the gap before the
  // comma in the message.
  for (const auto& [header, message] : otherBuilds) {
    EXPECT_EQ(readInitReply(header, "26.10.150900").error(), message) << header;
  }

  // An empty, missing or non-text message falls back to one general text, so a failure always has
  // something to show.
  const std::pair<json, std::string> failures[] = {
      {errorReplyHeader(3, "无效的裁剪区域"), "无效的裁剪区域"},
      {errorReplyHeader(3, ""), "处理失败"},
      {json{{"type", "error"}, {"taskId", 3}}, "处理失败"},
      {json{{"type", "error"}, {"taskId", 3}, {"message", 42}}, "处理失败"},
  };
  for (const auto& [header, message] : failures) {
    auto failed = readProcessReply(header, {});
    ASSERT_FALSE(failed.ok()) << header;
    EXPECT_EQ(failed.error(), message);
    EXPECT_EQ(readInitReply(header, "").error(), message);
  }
}

TEST(ProtocolRecords, HeadersWithBadTextOrNoObjectAreHandled) {
  EXPECT_FALSE(parseHeader("not json"));
  EXPECT_FALSE(parseHeader("[1,2]"));
  EXPECT_FALSE(parseHeader(""));
  ASSERT_TRUE(parseHeader(R"({"taskId":4})"));
  EXPECT_EQ(taskIdOf(*parseHeader(R"({"taskId":4})")), 4);
  EXPECT_FALSE(taskIdOf(*parseHeader(R"({"taskId":"4"})")));
  // The id must fit a signed 64-bit integer. Both extremes are accepted, while
  // 9223372036854775808, one above the maximum, is refused instead of wrapping to a negative id.
  EXPECT_EQ(taskIdOf(*parseHeader(R"({"taskId":9223372036854775807})")), INT64_MAX);
  EXPECT_EQ(taskIdOf(*parseHeader(R"({"taskId":-9223372036854775808})")), INT64_MIN);
  EXPECT_FALSE(taskIdOf(*parseHeader(R"({"taskId":9223372036854775808})")));
  EXPECT_FALSE(taskIdOf(*parseHeader(R"({"taskId":18446744073709551615})")))
      << "would wrap onto -1";
  EXPECT_FALSE(taskIdOf(*parseHeader(R"({"taskId":4.5})")));
  // A name that is not UTF-8 still makes a header instead of an exception.
  const std::string text = dumpHeader(json{{"name", std::string("a\xff.png")}});
  // EF BF BD is the UTF-8 form of U+FFFD, the replacement character, standing in for the single
  // invalid byte.
  EXPECT_EQ(text, "{\"name\":\"a\xEF\xBF\xBD.png\"}");
}

}  // namespace
}  // namespace mqdz
