// velto-demo-daemon: a demonstration and test daemon serving one root folder (see --help).

#include "demo_daemon/connection.hpp"
#include "demo_daemon/options.hpp"
#include "demo_daemon/requests.hpp"
#include "demo_daemon/root_listing.hpp"
#include "demo_daemon/rounds.hpp"
#include "demo_daemon/server.hpp"
#include "demo_daemon/state.hpp"
#include "demo_daemon/store.hpp"
#include "demo_daemon/updates.hpp"
#include "demo_daemon/wall_clock.hpp"
#include "demo_daemon/watcher.hpp"
#include "protocol/local.hpp"
#include "util/private_folder.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int k_exit_failure = 1;
constexpr int k_exit_usage = 64;

void say(const std::string& text) {
  std::cerr << "velto-demo-daemon: " << text << "\n";
}

int failed(const std::string& text) {
  say(text);
  return k_exit_failure;
}

std::string host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
    return "this device";
  }
  return name;
}

int serve(demo::Options options) {
  namespace fs = std::filesystem;
  auto user_dir = options.user_dir ? options.user_dir : protocol::user_dir();
  if (!user_dir) {
    return failed("no user directory: set VELTO_USER_DIR or HOME, or give --user-dir");
  }
  std::error_code error;
  user_dir = fs::absolute(*user_dir, error);
  const fs::path folder = fs::canonical(options.folder, error);
  if (error || !fs::is_directory(folder)) {
    return failed(options.folder.string() + " is not a folder here" +
                  (error ? ": " + error.message() : std::string()));
  }
  error = util::make_private_folder(*user_dir);
  if (error) {
    return failed("cannot make " + user_dir->string() + ": " + error.message());
  }
  // The demo server's store lives in the user directory: inside the root it would copy itself.
  const fs::path user_folder = fs::canonical(*user_dir, error);
  if (!error && std::mismatch(folder.begin(), folder.end(), user_folder.begin(), user_folder.end()).first ==
                    folder.end()) {
    return failed(folder.string() + " holds the user directory " + user_folder.string() +
                  ", where the demo server keeps its copy; serve a folder outside it");
  }
  auto root_id = demo::ensure_root_id(folder);
  if (!root_id) {
    return failed(root_id.error());
  }
  const fs::path socket_path = *user_dir / protocol::socket_file_name(*root_id);
  auto socket = demo::ControlSocket::listen(socket_path);
  if (!socket) {
    return failed(socket.error());
  }
  const protocol::Time started = demo::wall_now();
  registry::RootEntry entry;
  entry.path = folder.string();
  entry.root_id = *root_id;
  entry.server = options.server;
  entry.added = started;
  if (auto listed = demo::list_root(*user_dir / "roots.json", entry); !listed) {
    return failed("cannot list the root: " + listed.error());
  }
  auto store = demo::Store::open(*user_dir / "demo-server" / *root_id);
  if (!store) {
    return failed(store.error());
  }
  auto watcher = demo::Watcher::start(folder, options.max_watches);
  if (!watcher) {
    return failed(watcher.error());
  }

  demo::FixedReport fixed;
  fixed.pid = static_cast<std::uint32_t>(::getpid());
  fixed.root = folder.string();
  fixed.root_id = *root_id;
  fixed.server = options.server;
  fixed.version = options.version;
  fixed.state = options.state;
  fixed.detail = options.detail;
  fixed.feed_down = options.feed_down;
  fixed.skips = options.skips;
  fixed.not_applied = options.not_applied;
  for (auto& refused : fixed.not_applied) {
    refused.since = started;
  }
  fixed.not_applied_count = options.not_applied_count.value_or(0);
  if (options.waiting) {
    fixed.waiting = protocol::Waiting{started + options.waiting->after.count(), options.waiting->why};
  }
  // Everything below lives until the process ends; connection threads are detached and use it.
  static demo::DaemonState state(std::move(fixed));
  if (options.paused) {
    state.pause(started);
  }
  state.set_watch_counts((*watcher)->counts());
  state.set_head((*store)->head());
  if (auto update = demo::read_update_state(*user_dir); update) {
    state.set_update(*update);
  } else {
    say(update.error());
  }
  static demo::Daemon daemon{state, **store, folder, *user_dir, options.server, options.version};
  static demo::Rounds rounds(state, **store, folder, options.device_name.value_or(host_name()),
                             demo::RoundTimings{options.round_duration, options.settle});
  const demo::ConnectionTimings connection_timings{options.answer_delay};

  // Only the main thread takes SIGINT and SIGTERM; the others inherit the blocked mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::thread watching([&watcher] {
    while (!state.stopping()) {
      const auto events = (*watcher)->wait(std::chrono::milliseconds(200));
      state.record(events, demo::wall_now());
      state.set_watch_counts((*watcher)->counts());
      if ((*watcher)->take_overflow()) {
        state.sync_now();
      }
    }
  });
  std::thread syncing([] { rounds.run(); });
  demo::ControlSocket& control = **socket;
  std::thread accepting([&control, connection_timings] {
    control.run([connection_timings](int fd) { demo::serve_connection(fd, daemon, connection_timings); });
  });

  say("serving " + folder.string() + " (root " + *root_id + ") at " + socket_path.string() +
      "; Ctrl-C stops it");
  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);

  control.close();
  state.stop();
  accepting.join();
  watching.join();
  syncing.join();
  say("stopped; " + socket_path.string() + " removed, the root stays listed");
  std::fflush(nullptr);
  // Connection threads may still be finishing a line; they end with the process.
  std::_Exit(0);
}

} // namespace

// Only the standard library's own exceptions (out of memory) can come this far; ending is the answer.
int main(int argc, char** argv) { // NOLINT(bugprone-exception-escape)
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  auto command = demo::parse_options(arguments);
  if (!command) {
    say(command.error());
    std::cerr << "(velto-demo-daemon --help tells more)\n";
    return k_exit_usage;
  }
  if (std::holds_alternative<demo::ShowHelp>(*command)) {
    std::cout << demo::help_text();
    return 0;
  }
  return serve(std::get<demo::Options>(std::move(*command)));
}
