#pragma once
// A recorder of a window-request listener's hooks, shared by the tests of the listener and of the
// tray that keeps it.

#include "app/window_handover.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

// What the listener did, as its hooks saw it on its thread: the tabs by their names.
class Seen {
public:
  app::WindowRequestHooks hooks() {
    app::WindowRequestHooks hooks;
    hooks.open_window = [this](protocol::Tab tab) {
      const std::lock_guard lock(m_mutex);
      m_tabs.emplace_back(protocol::tab_name(tab));
    };
    hooks.quit = [this] {
      const std::lock_guard lock(m_mutex);
      m_tabs.emplace_back("(quit)");
    };
    hooks.log = [this](const std::string& message) {
      const std::lock_guard lock(m_mutex);
      m_log.push_back(message);
    };
    return hooks;
  }
  std::vector<std::string> tabs() const {
    const std::lock_guard lock(m_mutex);
    return m_tabs;
  }
  std::vector<std::string> log() const {
    const std::lock_guard lock(m_mutex);
    return m_log;
  }

private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_tabs;
  std::vector<std::string> m_log;
};

} // namespace testing_support
