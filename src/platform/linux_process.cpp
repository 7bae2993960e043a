#include "platform/process.hpp"

#include "platform/linux_exec_args.hpp"

#include "util/os_error.hpp"

#include <cerrno>
#include <ctime>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

constexpr std::int64_t k_ns_per_second = 1'000'000'000;

std::int64_t to_ns(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * k_ns_per_second + static_cast<std::int64_t>(time.tv_nsec);
}

// The start time field of /proc/self/stat: clock ticks after boot. The command name in field 2 may
// hold spaces and parentheses, so the fields are counted from its closing parenthesis.
util::Result<std::uint64_t> start_ticks_after_boot() {
  std::ifstream file("/proc/self/stat", std::ios::binary);
  std::string text;
  std::getline(file, text);
  const auto name_end = text.rfind(')');
  if (name_end == std::string::npos) {
    return util::fail("cannot read /proc/self/stat");
  }
  // Field 3 (the state) follows the name; the start time is field 22.
  std::istringstream fields(text.substr(name_end + 1));
  std::string skipped;
  for (int field = 3; field < 22; ++field) {
    fields >> skipped;
  }
  std::uint64_t ticks = 0;
  if (!(fields >> ticks)) {
    return util::fail("cannot read the start time in /proc/self/stat");
  }
  return ticks;
}

// The instant of boot on the wall clock, in nanoseconds since 1970. This is the boot time /proc/stat
// gives, which is cut to whole seconds there: a second too early would make a process started
// within a second after its file was written look older than the file, and restart it for nothing.
util::Result<std::int64_t> boot_time_ns() {
  timespec before{};
  timespec wall{};
  timespec after{};
  if (::clock_gettime(CLOCK_BOOTTIME, &before) != 0 || ::clock_gettime(CLOCK_REALTIME, &wall) != 0 ||
      ::clock_gettime(CLOCK_BOOTTIME, &after) != 0) {
    return util::fail(util::last_os_error());
  }
  return to_ns(wall) - (to_ns(before) + to_ns(after)) / 2;
}

} // namespace

util::Result<FileFingerprint> file_fingerprint(const std::filesystem::path& path) {
  struct stat status{};
  if (::stat(path.c_str(), &status) != 0) {
    return util::fail(util::last_os_error());
  }
  return FileFingerprint{to_ns(status.st_mtim), static_cast<std::uint64_t>(status.st_ino),
                         static_cast<std::uint64_t>(status.st_size)};
}

util::Result<std::int64_t> process_start_time_ns() {
  const auto ticks = start_ticks_after_boot();
  if (!ticks) {
    return ticks.failure();
  }
  const auto boot = boot_time_ns();
  if (!boot) {
    return boot.failure();
  }
  const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  if (ticks_per_second <= 0) {
    return util::fail("cannot tell the length of a clock tick");
  }
  const auto per_second = static_cast<std::uint64_t>(ticks_per_second);
  const std::uint64_t end_of_tick = *ticks + 1;
  const auto after_boot = static_cast<std::int64_t>(
      end_of_tick / per_second * static_cast<std::uint64_t>(k_ns_per_second) +
      end_of_tick % per_second * static_cast<std::uint64_t>(k_ns_per_second) / per_second);
  return *boot + after_boot;
}

util::Result<void> spawn_program(const std::filesystem::path& program,
                                 const std::vector<std::string>& arguments,
                                 const std::vector<std::pair<std::string, std::string>>& extra_environment) {
  std::vector<std::string> argument_storage;
  argument_storage.reserve(arguments.size() + 1);
  argument_storage.push_back(program.string());
  argument_storage.insert(argument_storage.end(), arguments.begin(), arguments.end());

  std::vector<std::string> environment_storage = linux_exec::environment_with(extra_environment);
  std::vector<char*> argv = linux_exec::pointers_to(argument_storage);
  std::vector<char*> envp = linux_exec::pointers_to(environment_storage);

  // Only the standard streams pass on: descriptors a library opened without close-on-exec would
  // otherwise live on in the new program (a lock, a display connection).
  posix_spawn_file_actions_t actions;
  if (const int error = ::posix_spawn_file_actions_init(&actions); error != 0) {
    return util::fail(util::os_error_text(error));
  }
  int error = ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t child = 0;
  if (error == 0) {
    error = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  }
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    return util::fail(util::os_error_text(error));
  }
  return {};
}

util::Result<OpenFileLimit> raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return util::fail(util::last_os_error());
  }
  const OpenFileLimit unchanged{limit.rlim_cur, limit.rlim_cur};
  if (limit.rlim_cur == limit.rlim_max) {
    return unchanged;
  }
  rlimit raised = limit;
  raised.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
    return util::fail(util::last_os_error());
  }
  return OpenFileLimit{limit.rlim_cur, raised.rlim_cur};
}

std::optional<std::uint64_t> open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::nullopt;
  }
  return limit.rlim_cur;
}

} // namespace platform
