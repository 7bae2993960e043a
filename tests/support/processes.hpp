#pragma once
// Test helpers for what happens in other processes: waiting for a condition, and a demo daemon run as
// its own program.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

// Polls `condition` every 20 ms until it holds or `patience` passes; whether it held.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds patience = std::chrono::seconds(10));

// One velto-demo-daemon process on `folder` with short rounds, its output in `log`; stopped with
// SIGTERM when it goes.
class DaemonProcess {
public:
  DaemonProcess(const std::filesystem::path& program, const std::filesystem::path& folder,
                const std::filesystem::path& user_dir, const std::filesystem::path& log,
                const std::vector<std::string>& extra = {});
  ~DaemonProcess() { stop(); }
  DaemonProcess(const DaemonProcess&) = delete;
  DaemonProcess& operator=(const DaemonProcess&) = delete;

  pid_t pid() const { return m_pid; }

  // Sends the signal and waits for the end; the exit status, or -1 when it was not running.
  int stop(int signal_number = SIGTERM);
  int wait();

private:
  pid_t m_pid = -1;
  int m_status = -1;
};

} // namespace testing_support
