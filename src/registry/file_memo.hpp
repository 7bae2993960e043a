#pragma once
// What was made of a file's bytes, kept until the file changes, so that readers woken many times a
// second (the refresher, the notifier, the window's snapshot) read and decode a file once per change,
// however large or broken it is.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace registry {

// What tells one state of a file from the next: the file (device and inode, which a replacement by
// rename changes), its size and its times of modification and status change; or that it is absent.
struct FileStamp {
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const FileStamp& other) const;
};

// The file's stamp now; none when it cannot be told (then nothing is kept).
std::optional<FileStamp> stamp_of(const std::filesystem::path& path);

template <typename T> class FileMemo {
public:
  // What `make` made of the file at `path` when it was last called, if the file has not changed since
  // (nor the path); else `make`'s new answer, kept. Thread-safe; `make` runs under the memo's lock.
  T get(const std::filesystem::path& path, const std::function<T()>& make) {
    const std::lock_guard lock(m_mutex);
    const auto stamp = stamp_of(path);
    if (stamp && m_kept && m_path == path && m_stamp == *stamp) {
      return *m_kept;
    }
    T made = make();
    if (stamp) {
      m_path = path;
      m_stamp = *stamp;
      m_kept.emplace(made);
    } else {
      m_kept.reset();
    }
    return made;
  }

private:
  std::mutex m_mutex;
  std::filesystem::path m_path;
  FileStamp m_stamp;
  std::optional<T> m_kept;
};

} // namespace registry
