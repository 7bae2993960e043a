#pragma once
// Cuts a byte stream into newline-ended lines, refusing a line that grows past a bound.

#include "util/result.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace helper_link {

class LineFramer {
public:
  // Lines (without their newline) may hold at most `limit` bytes.
  explicit LineFramer(std::size_t limit) : m_limit(limit) {}

  // Adds bytes as they came and hands each line they complete to `each`, in order. Fails with
  // "a line longer than {limit} bytes" as soon as the unfinished line passes the bound; the framer
  // is then of no further use.
  util::Result<void> add(std::string_view bytes, const std::function<void(std::string_view line)>& each);

private:
  std::size_t m_limit;
  std::string m_partial;
};

} // namespace helper_link
