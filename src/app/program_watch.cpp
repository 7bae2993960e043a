#include "app/program_watch.hpp"

#include <memory>
#include <utility>

namespace app {

ProgramWatch::ProgramWatch(ProgramIdentity identity, std::function<void()> replaced,
                           std::chrono::milliseconds poll_interval)
    : m_identity(std::move(identity)), m_replaced(std::move(replaced)), m_poll_interval(poll_interval),
      m_thread([this] { run(); }) {}

ProgramWatch::~ProgramWatch() {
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

bool ProgramWatch::use(platform::FolderWatch* watch) {
  const std::lock_guard lock(m_mutex);
  m_watch = watch;
  return !m_stopping;
}

void ProgramWatch::run() {
  if (!m_identity.path) {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return m_stopping; });
    return;
  }
  const std::filesystem::path& path = *m_identity.path;
  for (;;) {
    std::unique_ptr<platform::FolderWatch> watch;
    if (auto opened = platform::FolderWatch::open(path.parent_path(), {path.filename().string()})) {
      watch = std::move(*opened);
    }
    if (!use(watch.get())) {
      use(nullptr);
      return;
    }
    // Looked at once the watch is in place, so that no replacement falls between the two.
    bool replaced = program_replaced(m_identity);
    while (!replaced && watch) {
      const platform::FolderWatch::Wake wake = watch->wait(std::chrono::hours(24));
      if (wake == platform::FolderWatch::Wake::Stopped) {
        use(nullptr);
        return;
      }
      replaced = program_replaced(m_identity);
      if (wake == platform::FolderWatch::Wake::Lost) {
        break;
      }
    }
    use(nullptr);
    if (replaced) {
      m_replaced();
      return;
    }
    std::unique_lock lock(m_mutex);
    if (m_wake.wait_for(lock, m_poll_interval, [this] { return m_stopping; })) {
      return;
    }
  }
}

} // namespace app
