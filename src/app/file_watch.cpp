#include "app/file_watch.hpp"

#include <memory>
#include <utility>

namespace app {

FileWatch::FileWatch(std::filesystem::path folder, std::vector<std::string> names, std::function<bool()> look,
                     std::chrono::milliseconds poll_interval, std::chrono::milliseconds settle)
    : m_folder(std::move(folder)), m_names(std::move(names)), m_look(std::move(look)),
      m_poll_interval(poll_interval), m_settle(settle), m_thread([this] { run(); }) {}

FileWatch::~FileWatch() {
  {
    const std::lock_guard lock(m_mutex);
    m_stopping = true;
    if (m_watch != nullptr) {
      m_watch->stop();
    }
    m_wake.notify_all();
  }
  m_thread.join();
}

bool FileWatch::use(platform::FolderWatch* watch) {
  const std::lock_guard lock(m_mutex);
  m_watch = watch;
  return !m_stopping;
}

platform::FolderWatch::Wake FileWatch::settle(platform::FolderWatch& watch,
                                              platform::FolderWatch::Wake wake) {
  using Wake = platform::FolderWatch::Wake;
  if (m_settle.count() <= 0) {
    return wake;
  }
  while (wake == Wake::Changed) {
    const Wake next = watch.wait(m_settle);
    if (next == Wake::Quiet) {
      return Wake::Changed;
    }
    wake = next;
  }
  // The folder went: what comes after it can only be waited for on the clock.
  if (wake == Wake::Lost && stopped_within(m_settle)) {
    return Wake::Stopped;
  }
  return wake;
}

bool FileWatch::stopped_within(std::chrono::milliseconds pause) {
  std::unique_lock lock(m_mutex);
  return m_wake.wait_for(lock, pause, [this] { return m_stopping; });
}

void FileWatch::run() {
  for (;;) {
    std::unique_ptr<platform::FolderWatch> watch;
    if (auto opened = platform::FolderWatch::open(m_folder, m_names)) {
      watch = std::move(*opened);
    }
    if (!use(watch.get())) {
      use(nullptr);
      return;
    }
    // Looked at once the watch is in place, so that no change falls between the two.
    bool keep_looking = m_look();
    while (keep_looking && watch) {
      const platform::FolderWatch::Wake wake = settle(*watch, watch->wait(std::chrono::hours(24)));
      if (wake == platform::FolderWatch::Wake::Stopped) {
        use(nullptr);
        return;
      }
      if (wake != platform::FolderWatch::Wake::Quiet) {
        keep_looking = m_look();
      }
      if (wake == platform::FolderWatch::Wake::Lost) {
        break;
      }
    }
    use(nullptr);
    if (!keep_looking) {
      return;
    }
    if (stopped_within(m_poll_interval)) {
      return;
    }
  }
}

} // namespace app
