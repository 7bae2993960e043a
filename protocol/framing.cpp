/*
 * Cuts a byte stream into lines by copying from a fixed buffer until a newline turns up, refilling
 * it from the descriptor when it runs dry. Bytes left after a newline stay between the two offsets
 * for the next call, so one reader must stay with one stream.
 */
#include "protocol/framing.hpp"

#include "util/os_error.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/socket.h>
#include <unistd.h>

namespace protocol {

LineReader::LineReader() : m_buffer(k_read_buffer_bytes) {}

LineRead LineReader::read_line(int fd) {
  LineRead result;
  bool read_any = false;
  for (;;) {
    if (m_begin < m_end) {
      read_any = true;
      // Look no further than the bytes this line may still take, its newline included.
      const std::size_t allowed = k_max_line_bytes - result.line.size();
      // With one byte short of the limit held, the window is 1: a newline there completes the
      // line, any other byte makes it TooLong.
      const std::size_t window = std::min(m_end - m_begin, allowed);
      const char* first = m_buffer.data() + m_begin;
      const char* last = first + window;
      const char* newline = std::find(first, last, '\n');
      result.line.append(first, newline);
      if (newline != last) {
        m_begin += static_cast<std::size_t>(newline - first) + 1;
        result.kind = LineRead::Kind::Line;
        return result;
      }
      m_begin += window;
      if (result.line.size() == k_max_line_bytes) {
        result.line.clear();
        result.kind = LineRead::Kind::TooLong;
        return result;
      }
    }
    // Reached only with the buffer used up, so nothing unread is overwritten.
    m_begin = 0;
    m_end = 0;
    const ssize_t got = ::read(fd, m_buffer.data(), m_buffer.size());
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      result.line.clear();
      result.kind = LineRead::Kind::Failed;
      result.error = util::last_os_error();
      return result;
    }
    if (got == 0) {
      result.kind = read_any ? LineRead::Kind::Line : LineRead::Kind::EndOfStream;
      return result;
    }
    m_end = static_cast<std::size_t>(got);
  }
}

} // namespace protocol
