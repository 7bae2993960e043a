#include "support/processes.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testing_support {

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

DaemonProcess::DaemonProcess(const std::filesystem::path& program, const std::filesystem::path& folder,
                             const std::filesystem::path& user_dir, const std::filesystem::path& log,
                             const std::vector<std::string>& extra) {
  std::vector<std::string> arguments = {
      program.string(),   folder.string(), "--user-dir",    user_dir.string(), "--round-seconds", "0.2",
      "--settle-seconds", "0.1",           "--device-name", "test-desk"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  m_pid = ::fork();
  if (m_pid == 0) {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::dup2(out, STDERR_FILENO);
    ::dup2(out, STDOUT_FILENO);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (auto& argument : arguments) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
}

int DaemonProcess::stop(int signal_number) {
  if (m_pid <= 0) {
    return m_status;
  }
  ::kill(m_pid, signal_number);
  return wait();
}

int DaemonProcess::wait() {
  int status = 0;
  ::waitpid(m_pid, &status, 0);
  m_pid = -1;
  m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m_status;
}

} // namespace testing_support
