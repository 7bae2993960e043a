#include "app/output.hpp"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace app {
namespace {

void write_or_end(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      std::_Exit(0);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

} // namespace

void StandardOutput::line(std::string_view text) {
  std::string whole;
  whole.reserve(text.size() + 1);
  whole.append(text);
  whole.push_back('\n');
  write_or_end(whole);
}

std::string CapturedOutput::joined() const {
  std::string all;
  for (const auto& text : lines) {
    all += text;
    all += '\n';
  }
  return all;
}

} // namespace app
