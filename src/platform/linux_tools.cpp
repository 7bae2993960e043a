#include "platform/tools.hpp"

#include "platform/linux_exec_args.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

using linux_exec::environment_with;
using linux_exec::pointers_to;

// Owns a descriptor and closes it once.
class Descriptor {
public:
  explicit Descriptor(int fd = -1) : m_fd(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_fd; }
  // Closes the descriptor held, if any, and holds `fd` from now on.
  void reset(int fd = -1) {
    if (m_fd >= 0) {
      ::close(m_fd);
    }
    m_fd = fd;
  }

private:
  int m_fd;
};

// Writes all of `input`, retrying interrupted writes. A reader that has gone must not end this process
// with SIGPIPE: the signal is blocked on this thread while writing and a pending one it caused is taken.
void write_input(int fd, std::string_view input, ProgramOutcome& outcome) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;
  sigset_t old_mask;
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);

  while (outcome.input_written < input.size()) {
    const auto rest = input.substr(outcome.input_written);
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      outcome.input_error = errno;
      break;
    }
    outcome.input_written += static_cast<std::size_t>(written);
  }

  if (outcome.input_error == EPIPE && !already_pending) {
    const timespec no_wait{};
    while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
}

std::string read_all(int fd) {
  std::string result;
  char buffer[4096];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return result;
    }
    result.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
}

bool is_plain_in_address(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
         byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
}

} // namespace

ToolCall open_item_call(const ToolPaths& tools, const std::filesystem::path& item) {
  return {tools.opener, {item.native()}};
}

ToolCall open_address_call(const ToolPaths& tools, std::string_view address) {
  return {tools.opener, {std::string(address)}};
}

std::vector<ToolCall> reveal_calls(const ToolPaths& tools, const std::filesystem::path& item) {
  // The freedesktop file-manager interface selects the item; without a file manager on the session
  // bus, its folder opened is the nearest a person gets.
  ToolCall show_items{tools.message_bus_send,
                      {"--session", "--print-reply", "--dest=org.freedesktop.FileManager1",
                       "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                       "array:string:" + file_address(item), "string:"}};
  return {std::move(show_items), open_item_call(tools, item.parent_path())};
}

ToolCall clipboard_call(const ToolPaths& tools) {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && *wayland != '\0') {
    return {tools.wayland_clipboard, {}};
  }
  return {tools.x11_clipboard, {"-selection", "clipboard", "-in"}};
}

std::string file_address(const std::filesystem::path& path) {
  // Commas are encoded too, which matters: the message-bus tool splits array arguments at them.
  static constexpr char k_hex[] = "0123456789ABCDEF";
  std::string result = "file://";
  for (const char c : path.native()) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_plain_in_address(byte)) {
      result += c;
    } else {
      result += '%';
      result += k_hex[byte >> 4];
      result += k_hex[byte & 0x0F];
    }
  }
  return result;
}

ProgramOutcome run_program(const ToolCall& call, std::optional<std::string_view> input,
                           const std::vector<std::pair<std::string, std::string>>& extra_environment) {
  ProgramOutcome outcome;

  // Standard error goes to an anonymous file read after the program ends, never to a pipe read to
  // its end: clipboard tools leave a child serving the clipboard that keeps the stream open.
  Descriptor errors(::memfd_create("tool-errors", MFD_CLOEXEC));
  if (errors.get() < 0) {
    outcome.start_error = errno;
    return outcome;
  }
  Descriptor input_read;
  Descriptor input_write;
  if (input) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      outcome.start_error = errno;
      return outcome;
    }
    input_read.reset(ends[0]);
    input_write.reset(ends[1]);
  }

  std::vector<std::string> argument_storage{call.program.native()};
  argument_storage.insert(argument_storage.end(), call.arguments.begin(), call.arguments.end());
  std::vector<std::string> environment_storage = environment_with(extra_environment);
  std::vector<char*> argv = pointers_to(argument_storage);
  std::vector<char*> envp = pointers_to(environment_storage);

  posix_spawn_file_actions_t actions;
  if (const int error = ::posix_spawn_file_actions_init(&actions); error != 0) {
    outcome.start_error = error;
    return outcome;
  }
  posix_spawnattr_t attributes;
  if (const int error = ::posix_spawnattr_init(&attributes); error != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    outcome.start_error = error;
    return outcome;
  }
  int error = input ? ::posix_spawn_file_actions_adddup2(&actions, input_read.get(), STDIN_FILENO)
                    : ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (error == 0) {
    error = ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (error == 0) {
    error = ::posix_spawn_file_actions_adddup2(&actions, errors.get(), STDERR_FILENO);
  }
  if (error == 0) {
    // Descriptors some library opened without close-on-exec stay with this process.
    error = ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  }
  if (error == 0) {
    // The tool starts with no signal blocked, whatever the calling thread blocks.
    sigset_t no_signals;
    sigemptyset(&no_signals);
    error = ::posix_spawnattr_setsigmask(&attributes, &no_signals);
  }
  if (error == 0) {
    error = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  }
  pid_t child = 0;
  if (error == 0) {
    error = ::posix_spawn(&child, call.program.c_str(), &actions, &attributes, argv.data(), envp.data());
  }
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    outcome.start_error = error;
    return outcome;
  }

  if (input) {
    input_read.reset();
    write_input(input_write.get(), *input, outcome);
    input_write.reset();
  }

  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      outcome.wait_error = errno;
      return outcome;
    }
  }
  outcome.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  outcome.error_output = read_all(errors.get());
  return outcome;
}

} // namespace platform
