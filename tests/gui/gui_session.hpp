#pragma once
// One run of the shell's event loop on the test's main thread, with a scenario on a thread of its
// own that reaches Qt only through `post`, as the program's threads do.

#include "shell_api/shell_api.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace gui_test {

class ShellSession {
public:
  // The name the shell's windows carry as their X class, to find the docked icon by.
  static constexpr const char* k_program_name = "velto-shell-test";

  explicit ShellSession(VeltoShellRun entry);
  ShellSession(const ShellSession&) = delete;
  ShellSession& operator=(const ShellSession&) = delete;

  // Runs the event loop until the scenario, started once the loop runs, has returned; the
  // loop's exit status.
  int run(const std::function<void(ShellSession&)>& scenario);

  // Runs `task` on the main thread and gives its result; nullopt when the loop did not get to it
  // within a few seconds.
  template <typename Task> std::optional<std::invoke_result_t<Task>> on_main(Task task) {
    using Value = std::invoke_result_t<Task>;
    auto promise = std::make_shared<std::promise<Value>>();
    std::future<Value> result = promise->get_future();
    m_api.post([promise, task]() mutable { promise->set_value(task()); });
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      return std::nullopt;
    }
    return result.get();
  }

  shell::Api& api() { return m_api; }

  // The menu events so far, in order: "shown", "hidden", "chosen {id}" with " alternate" when it was.
  std::vector<std::string> events();
  void clear_events();
  // Waits (a few seconds at most) for `count` events, lets the main thread finish what it was
  // doing, and gives all events so far.
  std::vector<std::string> wait_for_events(std::size_t count);
  int ready_calls();

private:
  void record(std::string event);

  VeltoShellRun m_run;
  shell::Host m_host;
  shell::Api m_api;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_events;
  int m_ready_calls = 0;
  std::thread m_scenario;
};

} // namespace gui_test
