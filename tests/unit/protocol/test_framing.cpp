#include "protocol/framing.hpp"

#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using protocol::k_max_line_bytes;
using protocol::k_read_buffer_bytes;
using protocol::LineRead;
using protocol::LineReader;

// A connected socket pair whose writing end is fed by a thread, so that payloads larger than the
// socket's own buffer arrive while the test reads.
class FedSocket {
public:
  explicit FedSocket(std::string bytes) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      throw std::runtime_error("socketpair failed");
    }
    m_read_fd = fds[0];
    m_writer = std::thread([fd = fds[1], bytes = std::move(bytes)] {
      (void)platform::write_all(fd, bytes);
      ::close(fd);
    });
  }
  ~FedSocket() {
    ::close(m_read_fd);
    m_writer.join();
  }
  FedSocket(const FedSocket&) = delete;
  FedSocket& operator=(const FedSocket&) = delete;
  int fd() const { return m_read_fd; }

private:
  int m_read_fd = -1;
  std::thread m_writer;
};

void expect_line(const LineRead& read, const std::string& line) {
  ASSERT_EQ(read.kind, LineRead::Kind::Line) << read.error;
  EXPECT_EQ(read.line.size(), line.size());
  EXPECT_TRUE(read.line == line);
}

TEST(LineReader, SplitsLinesThatShareAReadAndLinesThatSpanSeveral) {
  const std::vector<std::string> lines = {
      "{\"a\":1}",
      "",
      "x",
      std::string(k_read_buffer_bytes - 1, 'b'), // with its newline exactly fills the buffer
      std::string(k_read_buffer_bytes, 'c'),     // its newline falls into the next read
      std::string(k_read_buffer_bytes + 1, 'd'),
      "short",
      std::string(3 * k_read_buffer_bytes + 17, 'e'),
      "end",
  };
  std::string stream;
  for (const auto& line : lines) {
    stream += line + "\n";
  }
  FedSocket socket(stream);
  LineReader reader;
  for (const auto& line : lines) {
    expect_line(reader.read_line(socket.fd()), line);
  }
  EXPECT_EQ(reader.read_line(socket.fd()).kind, LineRead::Kind::EndOfStream);
  EXPECT_EQ(reader.read_line(socket.fd()).kind, LineRead::Kind::EndOfStream);
}

TEST(LineReader, AStreamEndingInsideALineGivesThePartialLine) {
  FedSocket socket("one\ntwo");
  LineReader reader;
  expect_line(reader.read_line(socket.fd()), "one");
  expect_line(reader.read_line(socket.fd()), "two");
  EXPECT_EQ(reader.read_line(socket.fd()).kind, LineRead::Kind::EndOfStream);
}

TEST(LineReader, TakesALineOfExactlyTheLimitWithItsNewline) {
  const std::string longest(k_max_line_bytes - 1, 'x');
  FedSocket socket(longest + "\n" + "after\n");
  LineReader reader;
  expect_line(reader.read_line(socket.fd()), longest);
  expect_line(reader.read_line(socket.fd()), "after");
}

TEST(LineReader, RefusesTheLimitWithoutANewline) {
  struct Case {
    std::vector<std::string> lines_before;
    std::string rest;
  };
  const Case cases[] = {
      {{}, std::string(k_max_line_bytes, 'x')},             // the stream then ends
      {{}, std::string(k_max_line_bytes, 'x') + "\n"},      // the newline is one byte too late
      {{"ok"}, std::string(k_max_line_bytes, 'x') + "y\n"}, // a buffer already part used
  };
  for (const auto& c : cases) {
    std::string stream;
    for (const auto& line : c.lines_before) {
      stream += line + "\n";
    }
    FedSocket socket(stream + c.rest);
    LineReader reader;
    for (const auto& line : c.lines_before) {
      expect_line(reader.read_line(socket.fd()), line);
    }
    const LineRead read = reader.read_line(socket.fd());
    EXPECT_EQ(read.kind, LineRead::Kind::TooLong);
    EXPECT_TRUE(read.line.empty());
  }
}

TEST(LineReader, AFailedReadGivesTheSystemError) {
  LineReader reader;
  const LineRead read = reader.read_line(-1);
  EXPECT_EQ(read.kind, LineRead::Kind::Failed);
  EXPECT_EQ(read.error, "Bad file descriptor (os error 9)");
}

TEST(WriteAll, WritesEverythingAcrossPartialWrites) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  // Far larger than the socket buffer, so send() returns short counts while the reader drains it.
  std::string payload(4 * 1024 * 1024, 'p');
  payload.back() = '\n';
  std::string received;
  std::thread drain([&] {
    LineReader reader;
    received = reader.read_line(fds[1]).line;
  });
  const auto sent = platform::write_all(fds[0], payload);
  drain.join();
  ::close(fds[0]);
  ::close(fds[1]);
  ASSERT_TRUE(sent.has_value()) << sent.error();
  EXPECT_EQ(received.size(), payload.size() - 1);
}

TEST(WriteAll, AClosedPeerIsAnErrorNotASignal) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  ::close(fds[1]);
  const auto sent = platform::write_all(fds[0], "{\"op\":\"status\"}\n");
  ::close(fds[0]);
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error(), "Broken pipe (os error 32)");
}

// Files and pipes are written too: the loop turns from send() to write() on them.
TEST(WriteAll, WritesToAPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_TRUE(platform::write_all(fds[1], "line one\nline two\n").has_value());
  ::close(fds[1]);
  char buffer[64] = {};
  EXPECT_EQ(::read(fds[0], buffer, sizeof(buffer)), 18);
  ::close(fds[0]);
  EXPECT_STREQ(buffer, "line one\nline two\n");
}

TEST(WriteAll, NothingToWriteSucceeds) {
  EXPECT_TRUE(platform::write_all(-1, "").has_value());
}

} // namespace
