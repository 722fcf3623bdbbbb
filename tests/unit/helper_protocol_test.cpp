#include "upload/helper_protocol.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

namespace lumastra::upload_helper {
namespace {

using namespace std::chrono_literals;

// The two ends of a stream socket, as between the program and its helper.
class SocketPair {
 public:
  SocketPair() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_) != 0) throw std::runtime_error("socketpair");
  }
  ~SocketPair() {
    for (int end : ends_)
      if (end >= 0) ::close(end);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;

  int reader() const { return ends_[0]; }
  int writer() const { return ends_[1]; }

  void close_writer() {
    ::close(ends_[1]);
    ends_[1] = -1;
  }

  // Sends on a thread of its own, since a large frame fills the socket before anyone reads
  // it, then closes the writing end.
  std::jthread send_and_close(std::string bytes) {
    return std::jthread([this, bytes = std::move(bytes)] {
      send_all(writer(), bytes);
      close_writer();
    });
  }

 private:
  int ends_[2] = {-1, -1};
};

std::string length_header(std::uint32_t length) {
  std::string header;
  for (int shift = 0; shift < 32; shift += 8) header.push_back(static_cast<char>((length >> shift) & 0xff));
  return header;
}

TEST(HelperProtocol, RequestsComeThroughWhole) {
  std::promise<void> pending;
  http::FormPost post{"https://127.0.0.1:4443/upload.php", "/tmp/ekran görüntüsü.png", "a\nb \"c\" ğ.png",
                      "2026-03-07T09:05:04.123456", 1500ms, pending.get_future().share(), 61500ms};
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

// A reply body may hold any bytes, up to the limit exactly; a refusal comes back as its reason.
TEST(HelperProtocol, RepliesComeThroughByteForByte) {
  std::string body(kMaxFieldBytes, 'x');
  body.replace(0, 6, std::string("\0\xff\r\n{\"", 6));
  const http::Exchange sent{true, 413, body, "kısmen", http::Failure::overdue};
  SocketPair stream;
  const std::jthread sender = stream.send_and_close(encode_reply(sent) + encode_refusal("dosya okunamadı"));

  const http::Exchange got = read_reply(stream.reader());
  EXPECT_TRUE(got.replied);
  EXPECT_EQ(got.status, 413);
  EXPECT_TRUE(got.body == body);
  EXPECT_EQ(got.error, "kısmen");
  EXPECT_EQ(got.failure, http::Failure::overdue);
  try {
    read_reply(stream.reader());
    ADD_FAILURE() << "no refusal";
  } catch (const ExchangeRefused& e) {
    EXPECT_STREQ(e.what(), "dosya okunamadı");
  }
}

// An end inside a frame, in its length or its bytes, is the peer's end too.
TEST(HelperProtocol, AFrameCutShortEndsTheStream) {
  const std::string frame = encode_refusal("neden");
  for (const std::size_t keep : {std::size_t{2}, frame.size() - 2}) {
    SCOPED_TRACE(keep);
    SocketPair stream;
    stream.send_and_close(frame.substr(0, keep)).join();
    EXPECT_THROW(read_reply(stream.reader()), StreamEnded);
  }
}

// The writer keeps its end open: a reader that waited for the announced bytes would hang.
TEST(HelperProtocol, ALengthOverTheLimitIsRefusedUnread) {
  SocketPair stream;
  send_all(stream.writer(), length_header(kMaxFieldBytes + 1) + "abc");
  EXPECT_THROW(read_field(stream.reader()), BadFrame);
}

// Without MSG_NOSIGNAL this would end the test program with SIGPIPE.
TEST(HelperProtocol, WritingToAnEndedPeerFailsWithoutASignal) {
  SocketPair stream;
  ::shutdown(stream.reader(), SHUT_RD);
  EXPECT_THROW(send_all(stream.writer(), std::string(1 << 20, 'r')), StreamEnded);
}

}  // namespace
}  // namespace lumastra::upload_helper
