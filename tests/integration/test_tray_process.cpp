// The tray program as a person starts it, each run in a temporary user folder.

#include "support/processes.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::read_text;
using testing_support::TempDir;

constexpr auto k_patience = 20s; // an upper bound for what normally happens within a second
constexpr const char* k_another = "another velto-tray of this user is running: leaving it be\n";
constexpr const char* k_starting = "velto-tray " VELTO_VERSION " starting\n";
constexpr const char* k_older =
    "this tray was started in the process of an older one, which macOS's menu bar "
    "gives no icon: starting as a new process\n";

bool eventually(const std::function<bool()>& condition) {
  return testing_support::eventually(condition, k_patience);
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// One run of a tray program with exactly the environment given, its standard error in a file.
// Killed when it goes, if still running.
class TrayProcess {
public:
  TrayProcess(const fs::path& program, std::vector<std::string> arguments,
              std::vector<std::string> environment, const fs::path& errors,
              const std::function<void()>& just_before_exec = {}) {
    arguments.insert(arguments.begin(), program.string());
    m_pid = ::fork();
    if (m_pid == 0) {
      const int in = ::open("/dev/null", O_RDONLY);
      const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(in, STDIN_FILENO);
      ::dup2(in, STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      if (just_before_exec) {
        just_before_exec();
      }
      std::vector<char*> argv;
      std::vector<char*> envp;
      for (auto& text : arguments) {
        argv.push_back(text.data());
      }
      for (auto& text : environment) {
        envp.push_back(text.data());
      }
      argv.push_back(nullptr);
      envp.push_back(nullptr);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
  }
  ~TrayProcess() {
    if (running()) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  TrayProcess(const TrayProcess&) = delete;
  TrayProcess& operator=(const TrayProcess&) = delete;

  bool running() {
    if (m_status) {
      return false;
    }
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return false;
    }
    return true;
  }

  // The exit status once it has ended; none when it runs on past the patience.
  std::optional<int> exit_status() {
    eventually([this] { return !running(); });
    return m_status;
  }

private:
  pid_t m_pid = -1;
  std::optional<int> m_status;
};

// Holds tray.lock as a running tray does, until it goes.
class HeldLock {
public:
  explicit HeldLock(const fs::path& user_dir) {
    fs::create_directories(user_dir);
    m_fd = ::open((user_dir / "tray.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    EXPECT_EQ(::flock(m_fd, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldLock() { release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  void release() {
    if (m_fd >= 0) {
      ::close(m_fd);
      m_fd = -1;
    }
  }

private:
  int m_fd = -1;
};

class TrayProcessTest : public ::testing::Test {
protected:
  std::vector<std::string> environment(std::vector<std::string> extra = {}) const {
    extra.push_back("VELTO_USER_DIR=" + user_dir.string());
    extra.push_back("PATH=/usr/bin:/bin");
    return extra;
  }
  std::string log() const { return read_text(user_dir / "tray.log"); }

  TempDir temp;
  const fs::path user_dir = temp / "user";
  const fs::path errors = temp / "stderr";
};

TEST_F(TrayProcessTest, ASecondTrayLeavesTheRunningOneBe) {
  // The running tray here is one that takes no window requests, as an older one.
  const HeldLock running_tray(user_dir);
  const std::string not_handed = "cannot hand the window request to the running tray: it takes no window "
                                 "requests (it is an older velto-tray, or one still starting)\n";
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"--open", "status"}}) {
    SCOPED_TRACE(arguments.size());
    TrayProcess second(VELTO_PROGRAM, arguments, environment(), errors);
    EXPECT_EQ(second.exit_status(), 0);
    EXPECT_EQ(read_text(errors), std::string("velto-tray: ") + k_another + "velto-tray: " + not_handed);
    // The last two lines, each after its time.
    const std::string text = log();
    const auto another = text.rfind(std::string(" ") + k_another);
    ASSERT_NE(another, std::string::npos) << text;
    const std::string after = text.substr(another + 1 + std::string(k_another).size());
    EXPECT_TRUE(after.ends_with(" " + not_handed) && after.find('\n') == after.size() - 1) << text;
    EXPECT_FALSE(contains(text, k_starting));
  }
}

TEST_F(TrayProcessTest, ARestartedTrayWaitsForTheOldOneToLetGo) {
  HeldLock old_tray(user_dir);
  TrayProcess restarted(VELTO_PROGRAM, {}, environment({"VELTO_TRAY_RESTARTED=1"}), errors);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(restarted.running());
  EXPECT_FALSE(contains(log(), k_starting));
  old_tray.release();
  EXPECT_TRUE(eventually([&] { return contains(log(), k_starting); })) << log();
  EXPECT_FALSE(contains(log(), k_another));
}

TEST_F(TrayProcessTest, StartsWithoutALockWhenThereIsNoHomeDirectory) {
  TrayProcess tray(VELTO_PROGRAM, {}, {"PATH=/usr/bin:/bin"}, errors);
  EXPECT_TRUE(eventually([&] { return contains(read_text(errors), k_starting); })) << read_text(errors);
  EXPECT_TRUE(
      read_text(errors).starts_with("velto-tray: cannot take the tray's lock, starting anyway: no home "
                                    "directory\nvelto-tray: velto-tray " VELTO_VERSION " starting\n"))
      << read_text(errors);
}

// With no display server to open, the tray says why in one line and ends with status 1: found out
// before Qt is loaded, or, where a platform was named for Qt, when Qt cannot open it (Qt itself would
// abort the process).
TEST_F(TrayProcessTest, NoDisplayToOpenEndsWithOneLineAndStatusOne) {
  const std::string runtime_dir = temp.path().string();
  const std::string no_compositor = "no Wayland compositor answers at " + runtime_dir +
                                    "/wayland-gone (No such file or directory (os error 2))";
  struct Case {
    std::vector<std::string> environment;
    std::string why;
  };
  for (const Case& c : {
           Case{{}, "no display to show it on: neither DISPLAY nor WAYLAND_DISPLAY is set"},
           Case{{"WAYLAND_DISPLAY=wayland-gone"}, "no display to show it on: " + no_compositor},
           Case{
               {"WAYLAND_DISPLAY=wayland-gone", "DISPLAY=:99999"},
               "no display to show it on: " + no_compositor +
                   "; no X server answers at /tmp/.X11-unix/X99999 (No such file or directory (os error 2))"},
#ifdef VELTO_WITH_SHELL
           Case{{"WAYLAND_DISPLAY=wayland-gone", "QT_QPA_PLATFORM=wayland"},
                // Qt's first line, less its advice to reinstall, which does not help here.
                "This application failed to start because no Qt platform plugin could be initialized."},
#endif
       }) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> variables = c.environment;
    variables.push_back("XDG_RUNTIME_DIR=" + runtime_dir);
    fs::remove(user_dir / "tray.log");
    TrayProcess tray(VELTO_PROGRAM, {}, environment(variables), errors);
    EXPECT_EQ(tray.exit_status(), 1);
    const std::string line = "cannot start the tray: " + c.why + "\n";
    EXPECT_TRUE(read_text(errors).ends_with("velto-tray: " + line)) << read_text(errors);
    EXPECT_TRUE(log().ends_with(" " + line)) << log();
  }
}

// Ends whatever still runs the given program file: the trays a restart started are not our children.
void end_processes_running(const fs::path& program) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::error_code error;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
    if (!error && exe == program) {
      ::kill(static_cast<pid_t>(std::stol(entry.path().filename().string())), SIGKILL);
    }
  }
}

TEST_F(TrayProcessTest, AProcessOlderThanItsProgramFileStartsTheNewProgram) {
  struct Case {
    std::vector<std::string> environment;
    int status;
    bool new_tray_starts;
  };
  for (const Case& c :
       {Case{environment(), 0, true}, Case{environment({"XPC_SERVICE_NAME=com.velto.tray"}), 75, false}}) {
    SCOPED_TRACE(c.status);
    TempDir bin;
    const fs::path program = fs::canonical(bin.path()) / "velto-tray";
    fs::copy_file(VELTO_PROGRAM, program);
    fs::copy_file(VELTO_PROGRAM, bin / "next");
    fs::remove(user_dir / "tray.log");
    {
      // The file is replaced after this process began and before it runs the program: as when an
      // update replaces the file and the old process then starts it in place of itself.
      TrayProcess tray(program, {"--open", "status"}, c.environment, errors, [&] {
        std::this_thread::sleep_for(50ms);
        ::utimensat(AT_FDCWD, (bin / "next").c_str(), nullptr, 0);
        ::rename((bin / "next").c_str(), program.c_str());
      });
      EXPECT_EQ(tray.exit_status(), c.status);
      if (c.new_tray_starts) {
        EXPECT_TRUE(eventually([&] { return contains(log(), k_starting); })) << log();
      }
      const std::string text = log();
      const auto older = text.find(k_older);
      ASSERT_NE(older, std::string::npos) << text;
      // Once: the new process began after the file was written, so it is not older than the file.
      EXPECT_EQ(older, text.rfind(k_older)) << text;
      EXPECT_EQ(contains(text.substr(older), k_starting), c.new_tray_starts) << text;
    }
    end_processes_running(program);
  }
}

TEST_F(TrayProcessTest, AProgramFileDatedInTheFutureStartsOneTrayNotALoop) {
  TempDir bin;
  const fs::path program = fs::canonical(bin.path()) / "velto-tray";
  fs::copy_file(VELTO_PROGRAM, program);
  // Installed with a clock an hour ahead: every new process would be older than the file again.
  const timespec ahead[2] = {{::time(nullptr) + 3600, 0}, {::time(nullptr) + 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, program.c_str(), ahead, 0), 0);
  {
    TrayProcess tray(program, {"--open", "status"}, environment(), errors);
    EXPECT_TRUE(eventually([&] { return contains(log(), k_starting); })) << log();
  }
  end_processes_running(program);
  const std::string text = log();
  EXPECT_FALSE(contains(text, k_older)) << text;
  const std::string future =
      "the program file " + program.string() + " is dated in the future: not taken as newer than this tray\n";
  EXPECT_TRUE(contains(text, future)) << text;
  EXPECT_EQ(text.find(k_starting), text.rfind(k_starting)) << text;
}

} // namespace
