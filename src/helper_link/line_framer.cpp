#include "helper_link/line_framer.hpp"

namespace helper_link {

util::Result<void> LineFramer::add(std::string_view bytes,
                                   const std::function<void(std::string_view line)>& each) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    if (m_partial.size() + piece.size() > m_limit) {
      m_partial.clear();
      return util::fail("a line longer than " + std::to_string(m_limit) + " bytes");
    }
    if (end == std::string_view::npos) {
      m_partial.append(piece);
      return {};
    }
    // A line inside one read is handed over without a copy.
    if (m_partial.empty()) {
      each(piece);
    } else {
      m_partial.append(piece);
      each(m_partial);
      m_partial.clear();
    }
    bytes.remove_prefix(end + 1);
  }
  return {};
}

} // namespace helper_link
