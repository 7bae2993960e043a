#pragma once
// Watches a root folder and everything in it with inotify, and turns what the system reports into
// changes as recent activity names them. Used by one thread only.

#include "protocol/messages.hpp"
#include "util/result.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace demo {

struct WatchEvent {
  protocol::Change change = protocol::Change::Added;
  std::string path; // relative to the root
  std::optional<std::string> to;
  bool operator==(const WatchEvent&) const = default;
};

struct WatchCounts {
  std::uint64_t watched = 0;
  std::uint64_t unwatched = 0;
  bool limit_reached = false;
  bool operator==(const WatchCounts&) const = default;
};

class Watcher {
public:
  // Watches `root` and every folder below it except the top-level ".velto". A folder the system
  // refuses to watch counts as unwatched with all its subfolders; when the refusal is the system's
  // limit on watches (or `max_watches`, which stands in for it), the limit counts as reached.
  // Unwatched folders are tried again every `retry_every`.
  static util::Result<std::unique_ptr<Watcher>>
  start(const std::filesystem::path& root, std::optional<std::uint64_t> max_watches = std::nullopt,
        std::chrono::milliseconds retry_every = std::chrono::seconds(30));
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Waits up to `timeout` for changes and returns them in the order they happened; nothing on
  // time-out. A file that is created and written reads as one "added"; writes to a file read as one
  // "changed" until it is closed; a move within the root is one "moved" with `to`, a move out of it
  // "removed", into it "added". New files named like conflict copies read as "conflict".
  std::vector<WatchEvent> wait(std::chrono::milliseconds timeout);

  WatchCounts counts() const;

  // True once the system dropped events (its queue overflowed) since the last call; a full round
  // then finds what was missed, and folders made meanwhile are watched from then on. Folders left
  // unwatched are tried again now and then, as watches become free.
  bool take_overflow();

private:
  struct PendingMove {
    std::uint32_t cookie = 0;
    std::string path;
    bool is_dir = false;
  };

  Watcher(int fd, std::filesystem::path root, std::optional<std::uint64_t> max_watches,
          std::chrono::milliseconds retry_every)
      : m_fd(fd), m_root(std::move(root)), m_max_watches(max_watches), m_retry_every(retry_every) {}
  // Watches a folder and those below it; the entries found inside are added to `found`.
  void add_tree(const std::string& relative, std::vector<std::string>* found);
  void mark_unwatched(const std::string& relative);
  void forget_tree(const std::string& relative, bool remove_watches);
  void rename_tree(const std::string& from, const std::string& to);
  void read_events(std::vector<WatchEvent>& events);
  void retry_unwatched();
  void flush_pending(std::vector<WatchEvent>& events);
  void added(const std::string& path, bool is_dir, std::vector<WatchEvent>& events);

  int m_fd;
  std::filesystem::path m_root;
  std::optional<std::uint64_t> m_max_watches;
  std::chrono::milliseconds m_retry_every;
  std::unordered_map<int, std::string> m_paths; // watch descriptor → folder relative to the root
  std::set<std::string> m_unwatched;
  bool m_limit_reached = false;
  bool m_overflowed = false;
  std::chrono::steady_clock::time_point m_last_retry = std::chrono::steady_clock::now();
  std::optional<PendingMove> m_pending;
  std::set<std::string> m_fresh;    // created and not closed yet
  std::set<std::string> m_modified; // written and not closed yet
};

} // namespace demo
