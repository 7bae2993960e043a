#pragma once
// The one window: at most one helper runs at a time; opening starts it or tells it to come forward,
// closing asks it to close its window (the helper then leaves).

#include "helper_link/helper_link.hpp"

#include "util/result.hpp"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace helper_link {

inline constexpr const char* k_helper_program_name = "velto-tray-window";

// The helper of a program at `program`: next to it (the build tree), else where `cmake --install` puts
// it, ../libexec/velto-tray; the failure says where it was looked for.
util::Result<std::filesystem::path> find_helper_program(const std::filesystem::path& program);

struct WindowHostOptions {
  std::filesystem::path helper_program;
  // Given to the helper after its name, before the link's own "--link-fd N".
  std::vector<std::string> helper_arguments;
  // Set in the helper's environment (helper_environment.hpp), each replacing this process's value.
  std::vector<std::pair<std::string, std::string>> helper_environment;
  LinkHooks hooks;
};

class WindowHost {
public:
  explicit WindowHost(WindowHostOptions options) : m_options(std::move(options)) {}
  // Ends the running helper and waits a little for it, so that its link no longer calls back here.
  ~WindowHost();
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Shows the window: the running helper is told to un-minimise, show and focus it; without one
  // (or when the running one has just gone) a new helper starts and builds it. Returns once the
  // order is sent or the helper started, without waiting for the window. The failure says why the
  // helper could not be started.
  util::Result<void> open();

  // Asks the running helper to close its window; fails with "no window is open" without one.
  util::Result<void> close();

  // Whether a helper runs now.
  bool running() const;

  // Waits at most `patience` until no helper runs; whether none does.
  bool wait_until_gone(std::chrono::milliseconds patience) const;

  // Ends the running helper, if any, by closing its link; does not wait.
  void shut_down();

private:
  WindowHostOptions m_options;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_gone;
  std::shared_ptr<HelperLink> m_link;
};

} // namespace helper_link
