#pragma once
// How messages travel on a control connection: one JSON value per line, ended by one newline byte,
// a line at most 16 MiB with its newline. Both sides use this, the tray for replies and a daemon for
// requests, so it works on plain file descriptors.

#include "util/result.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

// The longest line, newline included, that a reader accepts.
inline constexpr std::size_t k_max_line_bytes = std::size_t{16} * 1024 * 1024;

// The read buffer that a connection keeps for its whole life.
inline constexpr std::size_t k_read_buffer_bytes = std::size_t{8} * 1024;

// The outcome of reading one line.
struct LineRead {
  enum class Kind {
    Line,        // `line` holds the line without its newline
    EndOfStream, // the other side closed before sending a byte of a new line
    TooLong,     // k_max_line_bytes arrived without a newline among them
    Failed,      // a read failed; `error` holds the system error text
  };
  Kind kind = Kind::EndOfStream;
  std::string line;
  std::string error;
};

// Reads newline-framed lines from a descriptor it does not own, through an 8 KiB buffer kept between
// calls: bytes that arrive after one line wait in the buffer for the next call. A stream that ends
// inside a line gives that partial line; the decoder then judges it.
class LineReader {
public:
  LineReader();

  // Blocks until a whole line, the end of the stream, too many bytes or a failure. After TooLong or
  // Failed the stream's framing is lost and the connection should be closed.
  LineRead read_line(int fd);

private:
  std::vector<char> m_buffer;
  std::size_t m_begin = 0; // first byte not yet handed out
  std::size_t m_end = 0;   // one past the last byte read
};

} // namespace protocol
