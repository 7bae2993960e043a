#include "demo_daemon/watcher.hpp"
#include "demo_daemon/paths.hpp"

#include "demo_daemon/conflicts.hpp"
#include "demo_daemon/tree.hpp"
#include "util/os_error.hpp"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace demo {
namespace {

constexpr std::uint32_t k_mask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                 IN_MOVED_FROM | IN_MOVED_TO | IN_DONT_FOLLOW | IN_EXCL_UNLINK | IN_ONLYDIR;

// A move's two halves normally arrive together; this is how long the second may lag.
constexpr int k_move_pairing_ms = 20;

// The subfolders of a folder (not following symlinks), and every entry in it.
void list_folder(const std::string& absolute, const std::string& relative, std::vector<std::string>& folders,
                 std::vector<std::string>* entries) {
  DIR* listing = ::opendir(absolute.c_str());
  if (listing == nullptr) {
    return;
  }
  while (const dirent* item = ::readdir(listing)) {
    const std::string name = item->d_name;
    if (name == "." || name == ".." || (relative.empty() && name == k_own_folder)) {
      continue;
    }
    struct stat info{};
    std::string entry = absolute;
    entry += '/';
    entry += name;
    if (::lstat(entry.c_str(), &info) != 0) {
      continue;
    }
    const std::string path = join(relative, name);
    if (entries != nullptr) {
      entries->push_back(path);
    }
    if (S_ISDIR(info.st_mode)) {
      folders.push_back(path);
    }
  }
  ::closedir(listing);
}

} // namespace

util::Result<std::unique_ptr<Watcher>> Watcher::start(const std::filesystem::path& root,
                                                      std::optional<std::uint64_t> max_watches,
                                                      std::chrono::milliseconds retry_every) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    return util::fail("cannot watch " + root.string() + ": " + util::last_os_error());
  }
  std::unique_ptr<Watcher> watcher(new Watcher(fd, root, max_watches, retry_every));
  watcher->add_tree("", nullptr);
  if (watcher->m_paths.empty() && !watcher->m_limit_reached) {
    return util::fail("cannot watch " + root.string() + ": it cannot be read");
  }
  return watcher;
}

Watcher::~Watcher() {
  ::close(m_fd);
}

void Watcher::mark_unwatched(const std::string& relative) {
  // The folder and every folder below it wait for a full sync.
  std::vector<std::string> folders{relative};
  while (!folders.empty()) {
    const std::string folder = folders.back();
    folders.pop_back();
    m_unwatched.insert(folder);
    list_folder((m_root / folder).string(), folder, folders, nullptr);
  }
}

void Watcher::add_tree(const std::string& relative, std::vector<std::string>* found) {
  std::vector<std::string> folders{relative};
  while (!folders.empty()) {
    const std::string folder = folders.back();
    folders.pop_back();
    const std::string absolute = folder.empty() ? m_root.string() : (m_root / folder).string();
    const auto watched = [&] {
      return std::any_of(m_paths.begin(), m_paths.end(),
                         [&](const auto& watch) { return watch.second == folder; });
    };
    if (m_max_watches && m_paths.size() >= *m_max_watches && !watched()) {
      m_limit_reached = true;
      mark_unwatched(folder);
      continue;
    }
    const int wd = ::inotify_add_watch(m_fd, absolute.c_str(), k_mask);
    if (wd < 0) {
      if (errno == ENOSPC) {
        m_limit_reached = true;
        mark_unwatched(folder);
      } else if (errno != ENOENT && errno != ENOTDIR) {
        mark_unwatched(folder);
      }
      continue;
    }
    m_paths[wd] = folder;
    m_unwatched.erase(folder);
    list_folder(absolute, folder, folders, found);
  }
}

void Watcher::forget_tree(const std::string& relative, bool remove_watches) {
  for (auto it = m_paths.begin(); it != m_paths.end();) {
    if (is_within(it->second, relative)) {
      if (remove_watches) {
        ::inotify_rm_watch(m_fd, it->first);
      }
      it = m_paths.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(m_unwatched, [&](const std::string& path) { return is_within(path, relative); });
  std::erase_if(m_fresh, [&](const std::string& path) { return is_within(path, relative); });
  std::erase_if(m_modified, [&](const std::string& path) { return is_within(path, relative); });
}

void Watcher::rename_tree(const std::string& from, const std::string& to) {
  const auto moved = [&](const std::string& path) { return to + path.substr(from.size()); };
  for (auto& [wd, path] : m_paths) {
    if (is_within(path, from)) {
      path = moved(path);
    }
  }
  std::set<std::string> unwatched;
  for (const auto& path : m_unwatched) {
    unwatched.insert(is_within(path, from) ? moved(path) : path);
  }
  m_unwatched = std::move(unwatched);
}

void Watcher::added(const std::string& path, bool is_dir, std::vector<WatchEvent>& events) {
  const bool conflict = !is_dir && parse_conflict_name(file_name_of(path)).has_value();
  events.push_back({conflict ? protocol::Change::Conflict : protocol::Change::Added, path, std::nullopt});
  if (is_dir) {
    // What was made inside before the watch was in place is reported here.
    std::vector<std::string> found;
    add_tree(path, &found);
    for (const auto& inside : found) {
      struct stat info{};
      const bool inside_dir = ::lstat((m_root / inside).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
      const bool inside_conflict = !inside_dir && parse_conflict_name(file_name_of(inside)).has_value();
      events.push_back(
          {inside_conflict ? protocol::Change::Conflict : protocol::Change::Added, inside, std::nullopt});
    }
  }
}

void Watcher::flush_pending(std::vector<WatchEvent>& events) {
  if (!m_pending) {
    return;
  }
  // Moved out of the root: gone as far as the root is concerned.
  events.push_back({protocol::Change::Removed, m_pending->path, std::nullopt});
  if (m_pending->is_dir) {
    forget_tree(m_pending->path, true);
  } else {
    m_fresh.erase(m_pending->path);
    m_modified.erase(m_pending->path);
  }
  m_pending.reset();
}

void Watcher::read_events(std::vector<WatchEvent>& events) {
  alignas(inotify_event) std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t got = ::read(m_fd, buffer.data(), buffer.size());
    if (got <= 0) {
      return; // EAGAIN: nothing more for now
    }
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      inotify_event event{};
      std::memcpy(&event, buffer.data() + at, sizeof event);
      const char* name_start = buffer.data() + at + sizeof event;
      at += sizeof event + event.len;
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        m_overflowed = true;
        continue;
      }
      if ((event.mask & IN_IGNORED) != 0) {
        m_paths.erase(event.wd);
        continue;
      }
      const auto folder = m_paths.find(event.wd);
      if (folder == m_paths.end() || event.len == 0) {
        continue;
      }
      const std::string name(name_start, ::strnlen(name_start, event.len));
      if (folder->second.empty() && name == k_own_folder) {
        continue;
      }
      const std::string path = join(folder->second, name);
      const bool is_dir = (event.mask & IN_ISDIR) != 0;
      if ((event.mask & IN_MOVED_TO) != 0) {
        if (m_pending && m_pending->cookie == event.cookie) {
          events.push_back({protocol::Change::Moved, m_pending->path, path});
          if (is_dir) {
            rename_tree(m_pending->path, path);
          }
          m_pending.reset();
        } else {
          flush_pending(events);
          added(path, is_dir, events);
        }
        continue;
      }
      flush_pending(events);
      if ((event.mask & IN_MOVED_FROM) != 0) {
        m_pending = PendingMove{event.cookie, path, is_dir};
      } else if ((event.mask & IN_CREATE) != 0) {
        added(path, is_dir, events);
        if (!is_dir) {
          m_fresh.insert(path);
        }
      } else if ((event.mask & IN_DELETE) != 0) {
        events.push_back({protocol::Change::Removed, path, std::nullopt});
        forget_tree(path, false);
      } else if ((event.mask & IN_MODIFY) != 0) {
        if (!m_fresh.contains(path) && m_modified.insert(path).second) {
          events.push_back({protocol::Change::Changed, path, std::nullopt});
        }
      } else if ((event.mask & IN_CLOSE_WRITE) != 0) {
        m_fresh.erase(path);
        m_modified.erase(path);
      } else if ((event.mask & IN_ATTRIB) != 0) {
        if (!m_fresh.contains(path) && !m_modified.contains(path)) {
          events.push_back({protocol::Change::Metadata, path, std::nullopt});
        }
      }
    }
  }
}

void Watcher::retry_unwatched() {
  // Each unwatched subtree is tried from its top.
  std::vector<std::string> topmost;
  for (const auto& folder : m_unwatched) {
    bool below_another = false;
    for (std::string above = folder; !above.empty() && !below_another;) {
      above = parent_of(above);
      below_another = m_unwatched.contains(above) && above != folder;
    }
    if (!below_another) {
      topmost.push_back(folder);
    }
  }
  for (const auto& folder : topmost) {
    forget_tree(folder, false);
    add_tree(folder, nullptr);
  }
  if (m_unwatched.empty()) {
    m_limit_reached = false;
  }
  m_last_retry = std::chrono::steady_clock::now();
}

std::vector<WatchEvent> Watcher::wait(std::chrono::milliseconds timeout) {
  if (m_overflowed ||
      (!m_unwatched.empty() && std::chrono::steady_clock::now() - m_last_retry >= m_retry_every)) {
    if (m_overflowed) {
      add_tree("", nullptr); // watches what was made while events were lost
    }
    retry_unwatched();
  }
  std::vector<WatchEvent> events;
  pollfd ready{m_fd, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) {
    flush_pending(events);
    return events;
  }
  read_events(events);
  // The second half of a move may come a moment later.
  while (m_pending && ::poll(&ready, 1, k_move_pairing_ms) > 0) {
    read_events(events);
  }
  flush_pending(events);
  return events;
}

WatchCounts Watcher::counts() const {
  return WatchCounts{m_paths.size(), m_unwatched.size(), m_limit_reached};
}

bool Watcher::take_overflow() {
  return std::exchange(m_overflowed, false);
}

} // namespace demo
