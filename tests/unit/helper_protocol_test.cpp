/*
 * Tests the framed protocol between the program and its upload helper over a Unix stream socket
 * pair. Each frame is a four-byte little-endian length followed by a CBOR map; the encode_
 * functions build frames, and read_request, read_file_word and read_reply take them back off the
 * socket. SocketPair holds the two ends, and send_and_close writes on a thread of its own so the
 * test body can read while a large frame is still being written. Closing the writer lets the
 * reader see the end of the stream. The json helpers take a real frame apart, change or drop one
 * field and re-encode it, so each malformed case differs from a valid message in one way only; the
 * last test spawns the real helper and checks its exit status.
 */
#include "upload/helper_protocol.hpp"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <future>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Declared here because posix_spawn takes the environment to hand the helper explicitly.
extern char** environ;

namespace lumastra::upload_helper {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// The two ends of a stream socket, as between the program and its helper.
class SocketPair {
 public:
  // SOCK_CLOEXEC keeps both ends out of the spawned helper. Only an end duplicated with dup2
  // reaches it, since the duplicate does not inherit the flag.
  SocketPair() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_) != 0) throw std::runtime_error("socketpair");
  }
  // Closed ends hold -1 and are skipped, so close_writer followed by destruction never closes a
  // descriptor twice.
  ~SocketPair() {
    for (int end : ends_)
      if (end >= 0) ::close(end);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;

  int reader() const { return ends_[0]; }
  int writer() const { return ends_[1]; }

  // Setting -1 after the close lets the destructor skip this end; the reader then sees end of
  // stream once the buffered bytes are read.
  void close_writer() {
    ::close(ends_[1]);
    ends_[1] = -1;
  }

  // Sends on a thread of its own, since a large frame fills the socket before anyone reads
  // it, then closes the writing end.
  std::jthread send_and_close(std::string bytes) {
    // The lambda captures this, so the pair must outlive the thread. Callers declare the jthread
    // after the pair, so it is destroyed, and joined, before the pair closes its ends.
    return std::jthread([this, bytes = std::move(bytes)] {
      send_all(writer(), bytes);
      close_writer();
    });
  }

 private:
  // Index 0 is the end the tests read from, index 1 the end they write to; -1 marks a closed end.
  int ends_[2] = {-1, -1};
};

// The length goes least significant byte first: 300 (0x12C) gives 2C 01 00 00.
std::string length_header(std::uint32_t length) {
  std::string header;
  for (int shift = 0; shift < 32; shift += 8) header.push_back(static_cast<char>((length >> shift) & 0xff));
  return header;
}

// A frame's message, without its length.
std::string message_in(const std::string& frame) { return frame.substr(4); }

// Frames any bytes, valid CBOR or not, with a correct length, so the helper can be fed a malformed
// message that still arrives whole.
std::string as_frame(const std::string& message) {
  return length_header(static_cast<std::uint32_t>(message.size())) + message;
}

// The path holds a byte that is not UTF-8, and the file name holds a newline, quotes and non-ASCII
// letters, so the round trip must carry bytes rather than text.
http::FormPost sample_post() {
  return {"https://127.0.0.1:4443/upload.php", "/tmp/ekran görüntüsü \xff.png", "a\nb \"c\" ğ.png",
          "2026-03-07T09:05:04.123456", 1500ms, {}, 61500ms};
}

// The first request carries a shared future that is never made ready, which must arrive only as
// file_being_written true. Clearing the future makes the second request say false. Both frames go
// in one write, so each read must stop at the end of its own frame, and a third read after the
// writer closes throws StreamEnded.
TEST(HelperProtocol, RequestsComeThroughWhole) {
  std::promise<void> pending;
  http::FormPost post = sample_post();
  post.file_written = pending.get_future().share();
  std::string frames = encode_request(post, "/etc/ca.pem");
  post.file_written = {};
  frames += encode_request(post, std::nullopt);
  SocketPair stream;
  const std::jthread sender = stream.send_and_close(frames);

  const Request late = read_request(stream.reader());
  EXPECT_EQ(late.post.endpoint, post.endpoint);
  EXPECT_EQ(late.post.file, post.file);
  EXPECT_EQ(late.post.filename, post.filename);
  EXPECT_EQ(late.post.timestamp, post.timestamp);
  EXPECT_EQ(late.post.idle_timeout, 1500ms);
  EXPECT_EQ(late.post.total_timeout, 61500ms);
  EXPECT_TRUE(late.file_being_written);
  EXPECT_EQ(late.ca_file, "/etc/ca.pem");

  const Request written = read_request(stream.reader());
  EXPECT_FALSE(written.file_being_written);
  EXPECT_EQ(written.ca_file, std::nullopt);
  EXPECT_THROW(read_request(stream.reader()), StreamEnded);
}

TEST(HelperProtocol, TheFileWordComesThrough) {
  SocketPair stream;
  // Two words back to back: each read must take exactly one frame and leave the next.
  const std::jthread sender = stream.send_and_close(encode_file_word(true) + encode_file_word(false));
  EXPECT_TRUE(read_file_word(stream.reader()));
  EXPECT_FALSE(read_file_word(stream.reader()));
}

// A reply body may hold any bytes, up to the limit exactly; progress goes to its report on the
// way; a refusal comes back as its reason.
TEST(HelperProtocol, RepliesComeThroughByteForByte) {
  // The body fills kMaxReplyBytes exactly and begins with a NUL, 0xff, CR LF, a brace and a quote.
  // These bytes would not survive a text or JSON encoding.
  std::string body(http::kMaxReplyBytes, 'x');
  body.replace(0, 6, std::string("\0\xff\r\n{\"", 6));
  const http::Exchange sent{true, 413, body, "kısmen", http::Failure::overdue};
  SocketPair stream;
  const std::jthread sender = stream.send_and_close(encode_progress(0, 9) + encode_progress(9, 9) +
                                                    encode_reply(sent) + encode_refusal("dosya okunamadı"));

  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  // Progress frames before the reply go to the callback in order and are not returned. read_reply
  // returns at the reply frame and leaves the refusal for the next call.
  const http::Exchange got =
      read_reply(stream.reader(), [&](std::uint64_t done, std::uint64_t total) { progress.emplace_back(done, total); });
  EXPECT_EQ(progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 9}, {9, 9}}));
  EXPECT_TRUE(got.replied);
  EXPECT_EQ(got.status, 413);
  EXPECT_TRUE(got.body == body);
  EXPECT_EQ(got.error, "kısmen");
  EXPECT_EQ(got.failure, http::Failure::overdue);
  try {
    // With no callback given, the refusal frame must surface as ExchangeRefused carrying the
    // reason text, not as a returned value.
    read_reply(stream.reader());
    ADD_FAILURE() << "no refusal";
  } catch (const ExchangeRefused& e) {
    EXPECT_STREQ(e.what(), "dosya okunamadı");
  }
}

// Turns a frame's payload back into a json value, the starting point for the one-field edits
// below.
json fields_of(const std::string& frame) { return json::from_cbor(message_in(frame)); }

std::string cbor(const json& message) {
  std::string bytes;
  json::to_cbor(message, bytes);
  return bytes;
}

// Takes the message by value, so each case edits a copy and the base message stays valid for the
// next case.
std::string with(json message, const char* name, const json& value) {
  message[name] = value;
  return cbor(message);
}

std::string without(json message, const char* name) {
  message.erase(name);
  return cbor(message);
}

// Anything but one of our messages, whole and well typed, is a BadFrame: never another
// exception, never a crash.
TEST(HelperProtocol, MalformedMessagesAreBadFrames) {
  const json request = fields_of(encode_request(sample_post(), "/etc/ca.pem"));
  const json file_word = fields_of(encode_file_word(true));
  const json progress = fields_of(encode_progress(1, 2));
  const json exchange = fields_of(encode_reply({true, 200, "{}", "", http::Failure::none}));
  const json refusal = fields_of(encode_refusal("neden"));
  // Feeds the "arrays nested deep" input as raw bytes. It must be rejected as a BadFrame instead
  // of being parsed level by level until the stack runs out.
  const std::string deep = std::string(100000, '\x81') + '\x01';
  // Each lambda discards the decoded value, so all three convert, having no captures, to the one
  // function-pointer type in the table.
  const auto to_request = [](std::string_view bytes) { decode_request(bytes); };
  const auto to_file_word = [](std::string_view bytes) { decode_file_word(bytes); };
  const auto to_helper_word = [](std::string_view bytes) { decode_helper_word(bytes); };
  const struct {
    const char* what;
    std::string message;
    void (*decode)(std::string_view);
  } cases[] = {
      {"nothing", "", to_request},
      {"no CBOR", "\xff\x00", to_request},
      {"cut short", cbor(request).substr(0, cbor(request).size() - 3), to_request},
      {"a byte after the map", cbor(request) + '\0', to_request},
      {"an array", cbor(json::array({1, 2})), to_request},
      {"a plain value", cbor(json(5)), to_helper_word},
      {"a map in a field", with(request, "endpoint", json::object({{"a", 1}})), to_request},
      {"arrays nested deep", deep, to_helper_word},
      {"arrays nested deep in a field", "\xa1\x61k" + deep, to_helper_word},
      {"a field twice", "\xa2\x64kind\x64\x66ile\x64kind\x64\x66ile", to_file_word},
      {"a tagged field", "\xa1\x64kind\xc0\x64\x66ile", to_file_word},
      {"no kind", without(request, "kind"), to_request},
      {"another kind", with(request, "kind", "progress"), to_request},
      {"a kind of no reply", with(progress, "kind", "request"), to_helper_word},
      {"no endpoint", without(request, "endpoint"), to_request},
      {"the path as text", with(request, "file", "/tmp/a.png"), to_request},
      {"a time-out as text", with(request, "idle_timeout_ms", "1500"), to_request},
      {"a time-out with a fraction", with(request, "total_timeout_ms", 1.5), to_request},
      {"a flag as a number", with(request, "file_being_written", 1), to_request},
      {"a null certificate file", with(request, "ca_file", nullptr), to_request},
      {"the file's word as text", with(file_word, "written", "yes"), to_file_word},
      {"no file's word", without(file_word, "written"), to_file_word},
      {"a negative progress", with(progress, "sent", -1), to_helper_word},
      {"no total", without(progress, "total"), to_helper_word},
      {"an unknown failure", with(exchange, "failure", 99), to_helper_word},
      {"a status past long",
       with(exchange, "status", std::numeric_limits<std::uint64_t>::max()), to_helper_word},
      {"the body as text", with(exchange, "body", "{}"), to_helper_word},
      {"no error", without(exchange, "error"), to_helper_word},
      {"a refusal without its reason", without(refusal, "reason"), to_helper_word},
  };
  // Each case gets a SCOPED_TRACE with its label, so a failure names the case.
  for (const auto& [what, message, decode] : cases) {
    SCOPED_TRACE(what);
    // Only BadFrame passes. Any other exception, such as a type error thrown by the json library,
    // fails the expectation.
    EXPECT_THROW(decode(message), BadFrame);
  }
}

// An end inside a frame, in its length or its bytes, is the peer's end too.
TEST(HelperProtocol, AFrameCutShortEndsTheStream) {
  // Keeping 2 bytes cuts inside the length, and keeping all but 2 cuts inside the message. Both
  // must read as the peer's end, not as a BadFrame.
  const std::string frame = encode_refusal("neden");
  for (const std::size_t keep : {std::size_t{2}, frame.size() - 2}) {
    SCOPED_TRACE(keep);
    SocketPair stream;
    // Joined at once, so the cut frame is fully written and the writer closed before the read
    // starts.
    stream.send_and_close(frame.substr(0, keep)).join();
    EXPECT_THROW(read_reply(stream.reader()), StreamEnded);
  }
}

// The writer keeps its end open: a reader that waited for the announced bytes would hang.
TEST(HelperProtocol, ALengthOverTheLimitIsRefusedUnread) {
  SocketPair stream;
  // The writer stays open and the few bytes fit in the socket buffer, so read_frame must reject
  // the frame from its length alone.
  send_all(stream.writer(), length_header(kMaxFrameBytes + 1) + "abc");
  EXPECT_THROW(read_frame(stream.reader()), BadFrame);
}

// Without MSG_NOSIGNAL this would end the test program with SIGPIPE.
TEST(HelperProtocol, WritingToAnEndedPeerFailsWithoutASignal) {
  SocketPair stream;
  ::shutdown(stream.reader(), SHUT_RD);
  // 1 << 20 is one mebibyte of data sent to a peer that no longer reads; the write must end in
  // StreamEnded.
  EXPECT_THROW(send_all(stream.writer(), std::string(1 << 20, 'r')), StreamEnded);
}

// The helper's exit status after it read `bytes` as its request.
int helper_status_after(const std::string& bytes) {
  // The helper's standard input is the writer end, and the test writes the request from the other
  // end.
  SocketPair stream;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The dup2 copy has no close-on-exec flag, so this end reaches the helper as its standard input
  // while every other descriptor stays behind.
  posix_spawn_file_actions_adddup2(&actions, stream.writer(), STDIN_FILENO);
  // posix_spawn takes a mutable argv, hence the const_cast on the path macro.
  char* argv[] = {const_cast<char*>(LUMASTRA_UPLOAD_HELPER), nullptr};
  pid_t pid = 0;
  const int failed = ::posix_spawn(&pid, LUMASTRA_UPLOAD_HELPER, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns an error number instead of setting errno; nonzero means there is no child
  // to wait for.
  if (failed != 0) throw std::runtime_error("cannot start the helper");
  // The parent drops its copy of the writer right after spawning, so the helper holds the only
  // reference to that end.
  stream.close_writer();
  send_all(stream.reader(), bytes);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// The real helper, given a request it cannot read, ends as it does on any broken stream: with
// its failure status, not a signal.
TEST(HelperProtocol, TheHelperEndsWithItsFailureOnAMalformedRequest) {
  // Three bad messages: bytes that are not CBOR, a request with a number where the endpoint text
  // belongs, and the deeply nested input. Each must make the helper exit normally with status 1,
  // not end by a signal.
  const json request = fields_of(encode_request(sample_post(), std::nullopt));
  for (const std::string& message : {std::string("\xff"), with(request, "endpoint", 5),
                                     std::string(100000, '\x81') + '\x01'}) {
    const int status = helper_status_after(as_frame(message));
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
  }
}

}  // namespace
}  // namespace lumastra::upload_helper
