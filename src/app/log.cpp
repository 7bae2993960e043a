#include "app/log.hpp"

#include "platform/platform.hpp"
#include "protocol/local.hpp"
#include "util/private_folder.hpp"
#include "util/text.hpp"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace app {

namespace {

std::string local_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  char text[32];
  if (::localtime_r(&now, &parts) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts) == 0) {
    return "0000-00-00 00:00:00";
  }
  return text;
}

} // namespace

void log(std::string_view message) {
  // Messages quote daemons' texts, paths and ids: each stays on its one line, as written.
  const std::string shown = util::visible_controls(message);
  std::string terminal_line = "velto-tray: ";
  terminal_line.append(shown);
  terminal_line.push_back('\n');
  // A closed or full standard error must not stop the line reaching the log file.
  (void)platform::write_all(STDERR_FILENO, terminal_line);

  const auto dir = protocol::user_dir();
  if (!dir) {
    return;
  }
  namespace fs = std::filesystem;
  const fs::path path = *dir / "tray.log";
  std::error_code ignored;
  const auto size = fs::file_size(path, ignored);
  if (!ignored && size > k_log_size_limit) {
    fs::rename(path, *dir / "tray.log.old", ignored);
  }
  if (util::make_private_folder(*dir)) {
    return;
  }

  // The log names the person's folders and files: the owner's alone, also when an earlier version
  // made it readable by others.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return;
  }
  ::fchmod(fd, 0600);
  std::string file_line = local_time_now();
  file_line.push_back(' ');
  file_line.append(shown);
  file_line.push_back('\n');
  // One write, so that lines from different threads and processes never mix.
  const ssize_t written = ::write(fd, file_line.data(), file_line.size());
  static_cast<void>(written);
  ::close(fd);
}

} // namespace app
