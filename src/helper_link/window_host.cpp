#include "helper_link/window_host.hpp"

#include "i18n/translate.hpp"
#include "platform/helper_process.hpp"
#include "platform/platform.hpp"

#include <system_error>

namespace helper_link {

util::Result<std::filesystem::path> find_helper_program(const std::filesystem::path& program) {
  return platform::find_installed_file(program, k_helper_program_name, {"libexec/velto-tray"},
                                       "the window's helper");
}

util::Result<void> WindowHost::open() {
  const std::lock_guard lock(m_mutex);
  if (m_link && !m_link->ended()) {
    if (m_link->send(Order::Show)) {
      return {};
    }
    // It went between the check and the order: a new one takes its place below.
  }
  std::vector<std::string> arguments = m_options.helper_arguments;
  arguments.push_back("--link-fd");
  arguments.push_back(std::to_string(platform::k_helper_socket_fd));
  auto started = platform::start_helper(m_options.helper_program, arguments, m_options.helper_environment);
  if (!started) {
    return util::fail(m_options.helper_program.string() + ": " + started.error());
  }
  // The link tells us when it ended; only the link that is still ours is forgotten then.
  auto link = std::make_shared<std::shared_ptr<HelperLink>>();
  // The waiters are woken under the lock: a destructor waiting for the helper to go may return (and
  // take the condition variable with it) as soon as the lock is free.
  *link = HelperLink::start(started->socket_fd, started->pid, m_options.hooks, [this, link] {
    const std::lock_guard ended_lock(m_mutex);
    if (m_link == *link) {
      m_link.reset();
    }
    link->reset();
    m_gone.notify_all();
  });
  m_link = *link;
  return {};
}

util::Result<void> WindowHost::close() {
  std::shared_ptr<HelperLink> link;
  {
    const std::lock_guard lock(m_mutex);
    link = m_link;
  }
  if (!link || link->ended()) {
    return util::fail(i18n::tr("no window is open"));
  }
  return link->send(Order::Close);
}

bool WindowHost::running() const {
  const std::lock_guard lock(m_mutex);
  return m_link != nullptr;
}

bool WindowHost::wait_until_gone(std::chrono::milliseconds patience) const {
  std::unique_lock lock(m_mutex);
  return m_gone.wait_for(lock, patience, [this] { return m_link == nullptr; });
}

WindowHost::~WindowHost() {
  shut_down();
  (void)wait_until_gone(std::chrono::seconds(10));
}

void WindowHost::shut_down() {
  const std::lock_guard lock(m_mutex);
  if (m_link) {
    m_link->shut_down();
  }
}

} // namespace helper_link
