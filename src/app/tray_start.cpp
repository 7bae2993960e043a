#include "app/tray_start.hpp"

#include "app/log.hpp"
#include "app/program_identity.hpp"
#include "app/tray_files_keeper.hpp"
#include "app/tray_quit.hpp"
#include "app/window_control.hpp"
#include "app/window_handover.hpp"
#include "platform/helper_process.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "protocol/local.hpp"
#include "settings/settings.hpp"
#include "status/hub.hpp"

#include "util/text.hpp"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

namespace app {

namespace {

// A process that began before its file was last written runs an older program than the file holds
// (an update replaced it and the old process went on in it): it is started anew. Skipped when
// either time cannot be read, and in a process a restart started.
void restart_if_older_than_program() {
  const ProgramIdentity& identity = program_identity();
  if (!identity.fingerprint) {
    return;
  }
  const auto started = platform::process_start_time_ns();
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const StartCheck check =
      check_at_start(started ? std::optional<std::int64_t>(*started) : std::nullopt,
                     identity.fingerprint->modified_ns, now, std::getenv(k_restarted_variable) != nullptr);
  if (check == StartCheck::FileInFuture) {
    log("the program file " + util::path_text(*identity.path) +
        " is dated in the future: not taken as newer than this tray");
    return;
  }
  if (check != StartCheck::Restart) {
    return;
  }
  log("this tray was started in the process of an older one, which macOS's menu bar gives no icon: "
      "starting as a new process");
  log(restart(identity));
}

// A person starting the program while a tray runs wants its window, which only the running tray can
// show: without a tray host nothing else of it can be reached.
void hand_window_request_over(const std::filesystem::path& user_dir, protocol::Tab tab) {
  if (auto handed = hand_over_window_request(user_dir / k_window_request_socket, tab); !handed) {
    log("cannot hand the window request to the running tray: " + handed.error());
    return;
  }
  log("handed the window request (" + std::string(protocol::tab_name(tab)) + ") to the running tray");
}

std::unique_ptr<WindowRequestListener> listen_for_window_requests(const std::filesystem::path& user_dir,
                                                                  status::Hub& hub) {
  WindowRequestHooks hooks;
  hooks.open_window = [&hub](protocol::Tab tab) { open_window(hub, tab); };
  hooks.quit = [] { quit_tray(); };
  hooks.log = [](const std::string& message) { log(message); };
  auto listener = WindowRequestListener::start(user_dir / k_window_request_socket, std::move(hooks),
                                               platform::effective_user_id());
  if (!listener) {
    log("window requests of later velto-tray launches cannot be taken: " + listener.error());
    return nullptr;
  }
  return std::move(*listener);
}

} // namespace

int start_tray(const RunTray& command, const TrayShell& shell, LockTimings lock_timings) {
  restart_if_older_than_program();

  const Restarted restarted = std::getenv(k_restarted_variable) != nullptr ? Restarted::Yes : Restarted::No;
  const auto user_dir = protocol::user_dir();
  LockOutcome lock = take_tray_lock(user_dir, restarted, lock_timings);
  if (lock.kind == LockOutcome::Kind::AnotherRunning) {
    log(lock.message);
    // A restarted tray that gave up waiting for the old one was started by that tray, not by a person:
    // nobody asked for a window.
    if (restarted == Restarted::No) {
      hand_window_request_over(*user_dir, command.tab.value_or(protocol::Tab::Status));
    }
    return 0;
  }
  if (lock.kind == LockOutcome::Kind::Unguarded) {
    log(lock.message);
  }

  log(std::string(k_version_text) + " starting");
  // One connection per root's daemon, the window and its commands: a thousand roots need more than
  // the 1,024 open files a desktop session gives.
  if (const auto limit = platform::raise_open_file_limit(); !limit) {
    log("the open-file limit stays as it is: " + limit.error());
  } else if (limit->now != limit->before) {
    log("the open-file limit is " + std::to_string(limit->now) + " (it was " + std::to_string(limit->before) +
        ")");
  }
  if (const auto location = protocol::locate_user_dir();
      location && location->source == protocol::UserDirSource::Earlier) {
    log("the user directory is " + location->path.string() + ", where earlier versions kept it, as " +
        location->usual.string() + " does not exist; nothing is moved");
  }
  // The tray lives for the whole login while threads come and go (a window's workers, actions):
  // one allocation area keeps its memory at its idle figure after each of them.
  platform::share_one_allocation_area();

  settings::load_settings();
  if (const auto error = settings::settings_error()) {
    log(*error + ": using the defaults until a setting is changed");
  }

  // The one hub, handed to whoever reads or changes it. It is never destroyed: its threads, the
  // window's and the actions' run until the process ends.
  const auto hub_log = [](const std::string& message) { log(message); };
  auto* const hub = new status::Hub(status::HubTimings{}, status::unix_now, hub_log);
  hub->start();

  // Only the holder of the lock listens: it may then remove a socket that a tray which ended left.
  // It keeps both for as long as it runs, also when the user directory is made again under it.
  std::unique_ptr<TrayFilesKeeper> tray_files;
  if (lock.kind == LockOutcome::Kind::Held) {
    TrayFilesHooks hooks;
    hooks.listen = [user_dir = *user_dir, hub] { return listen_for_window_requests(user_dir, *hub); };
    hooks.quit = [] { quit_tray(); };
    hooks.log = [](const std::string& message) { log(message); };
    tray_files = std::make_unique<TrayFilesKeeper>(*user_dir, std::move(*lock.lock), std::move(hooks));
  }

  const auto status = shell(command.tab, *hub);
  if (!status) {
    log("cannot start the tray: " + status.error());
    return 1;
  }
  // The listener goes before the lock, both with `tray_files`, when this returns.
  return *status;
}

} // namespace app
