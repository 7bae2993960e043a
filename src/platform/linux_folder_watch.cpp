#include "platform/folder_watch.hpp"

#include "util/os_error.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {
namespace {

// A file is replaced by a rename into the folder (IN_MOVED_TO) or written in place (IN_CLOSE_WRITE);
// the others catch a removal and a fresh file made by hand.
constexpr std::uint32_t k_folder_events = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                                          IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t k_file_events = IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

util::Result<std::unique_ptr<FolderWatch>>
FolderWatch::open(const std::filesystem::path& folder, std::vector<std::string> names, std::string suffix) {
  const int inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotify < 0) {
    return util::fail("cannot watch " + folder.string() + ": " + util::last_os_error());
  }
  const int stop_event = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_event < 0) {
    const std::string why = util::last_os_error();
    ::close(inotify);
    return util::fail("cannot watch " + folder.string() + ": " + why);
  }
  std::unique_ptr<FolderWatch> watch(
      new FolderWatch(inotify, stop_event, std::move(names), std::move(suffix)));
  watch->m_folder_watch = ::inotify_add_watch(inotify, folder.c_str(), k_folder_events);
  if (watch->m_folder_watch < 0) {
    return util::fail("cannot watch " + folder.string() + ": " + util::last_os_error());
  }
  // The file itself as well, where it is one: a change through a hard link shows only there, and a
  // file that is a symbolic link is watched at its target, which may be written in place anywhere.
  for (const std::string& name : watch->m_names) {
    const auto path = folder / name;
    const int file_watch = ::inotify_add_watch(inotify, path.c_str(), k_file_events);
    if (file_watch >= 0) {
      watch->m_file_watches.emplace_back(file_watch, name);
    }
  }
  return watch;
}

FolderWatch::FolderWatch(int inotify, int stop_event, std::vector<std::string> names, std::string suffix)
    : m_inotify(inotify), m_stop_event(stop_event), m_names(std::move(names)), m_suffix(std::move(suffix)) {}

bool FolderWatch::watches(const std::string& name) const {
  if (std::find(m_names.begin(), m_names.end(), name) != m_names.end()) {
    return true;
  }
  return !m_suffix.empty() && name.size() > m_suffix.size() && name.ends_with(m_suffix);
}

void FolderWatch::note_change(const std::string& name) {
  if (std::find(m_changes.names.begin(), m_changes.names.end(), name) == m_changes.names.end()) {
    m_changes.names.push_back(name);
  }
}

FolderWatch::~FolderWatch() {
  ::close(m_inotify);
  ::close(m_stop_event);
}

void FolderWatch::stop() {
  const std::uint64_t one = 1;
  // Only fails when the counter would overflow, and then it is set already.
  [[maybe_unused]] const auto written = ::write(m_stop_event, &one, sizeof one);
}

FolderWatch::Wake FolderWatch::wait(std::chrono::milliseconds limit) {
  m_changes = {};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::array<pollfd, 2> fds{{{m_stop_event, POLLIN, 0}, {m_inotify, POLLIN, 0}}};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const auto timeout = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 24 * 3600 * 1000));
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0) {
      return Wake::Lost;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      return Wake::Stopped;
    }
    if (ready == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        return Wake::Quiet;
      }
      continue;
    }
    bool changed = false;
    bool lost = false;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
      const ssize_t got = ::read(m_inotify, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        break;
      }
      for (ssize_t at = 0; at < got;) {
        inotify_event event{};
        std::memcpy(&event, buffer.data() + at, sizeof event);
        const char* name = buffer.data() + at + sizeof event;
        at += static_cast<ssize_t>(sizeof event + event.len);
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
          // Events were dropped: one of them may have been ours.
          changed = true;
          m_changes.unknown = true;
        } else if (event.wd == m_folder_watch) {
          if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
            lost = true;
            changed = true;
            m_changes.unknown = true;
          } else if (event.len > 0 && watches(std::string(name))) {
            changed = true;
            note_change(name);
          }
        } else if ((event.mask & IN_IGNORED) == 0) {
          // One of the named files, watched itself.
          // The number alone is captured: clang refuses to capture a struct with a flexible array.
          const int watch_number = event.wd;
          const auto file =
              std::find_if(m_file_watches.begin(), m_file_watches.end(),
                           [watch_number](const auto& watched) { return watched.first == watch_number; });
          if (file != m_file_watches.end()) {
            changed = true;
            note_change(file->second);
          }
        }
      }
    }
    if (lost) {
      return Wake::Lost;
    }
    if (changed) {
      return Wake::Changed;
    }
  }
}

} // namespace platform
