#include "gui_session.hpp"

namespace gui_test {

ShellSession::ShellSession(VeltoShellRun entry) : m_run(entry) {
  m_host.menu_shown = [this] { record("shown"); };
  m_host.menu_hidden = [this] { record("hidden"); };
  m_host.menu_chosen = [this](const std::string& id, bool alternate) {
    record("chosen " + id + (alternate ? " alternate" : ""));
  };
}

int ShellSession::run(const std::function<void(ShellSession&)>& scenario) {
  m_host.ready = [this, &scenario] {
    {
      const std::lock_guard lock(m_mutex);
      ++m_ready_calls;
    }
    if (m_scenario.joinable()) {
      return;
    }
    m_scenario = std::thread([this, &scenario] {
      scenario(*this);
      m_api.post([this] { m_api.quit(0); });
    });
  };
  std::string name = k_program_name;
  std::vector<char*> arguments{name.data(), nullptr};
  const int status = m_run(1, arguments.data(), &m_host, &m_api);
  if (m_scenario.joinable()) {
    m_scenario.join();
  }
  return status;
}

std::vector<std::string> ShellSession::events() {
  const std::lock_guard lock(m_mutex);
  return m_events;
}

void ShellSession::clear_events() {
  const std::lock_guard lock(m_mutex);
  m_events.clear();
}

std::vector<std::string> ShellSession::wait_for_events(std::size_t count) {
  {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_events.size() >= count; });
  }
  // Whatever else the same Qt event set off is recorded before a task posted now runs.
  (void)on_main([] { return true; });
  return events();
}

int ShellSession::ready_calls() {
  const std::lock_guard lock(m_mutex);
  return m_ready_calls;
}

void ShellSession::record(std::string event) {
  {
    const std::lock_guard lock(m_mutex);
    m_events.push_back(std::move(event));
  }
  m_changed.notify_all();
}

} // namespace gui_test
