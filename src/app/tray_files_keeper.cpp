#include "app/tray_files_keeper.hpp"

#include "app/tray_files.hpp"
#include "app/tray_request.hpp"
#include "platform/file_identity.hpp"

#include <utility>
#include <vector>

namespace app {
namespace {

constexpr const char* k_lock_name = "tray.lock";

} // namespace

TrayFilesKeeper::TrayFilesKeeper(std::filesystem::path user_dir, TrayLock lock, TrayFilesHooks hooks,
                                 TrayFilesTimings timings)
    : m_user_dir(std::move(user_dir)), m_hooks(std::move(hooks)), m_lock(std::move(lock)),
      m_listener(m_hooks.listen()),
      m_watch(
          m_user_dir, std::vector<std::string>{k_lock_name, std::string(k_window_request_socket)},
          [this] { return look(); }, timings.poll, timings.settle) {}

bool TrayFilesKeeper::look() {
  // NOLINTNEXTLINE(bugprone-unchecked-optional-access): held from the start, only ever replaced
  const auto lock_held = m_lock->identity();
  // tray.lock is opened through a link there, tray.socket is the entry itself.
  const auto lock_at_path = platform::file_identity(m_user_dir / k_lock_name, platform::Links::Follow);
  const auto socket_at_path =
      platform::file_identity(m_user_dir / k_window_request_socket, platform::Links::Keep);
  // What cannot be looked at now (a folder without search permission) is looked at on its next change.
  if (!lock_held || !lock_at_path || !socket_at_path) {
    return true;
  }
  const TrayFilesSeen seen{*lock_held, *lock_at_path, m_listener ? m_listener->socket_file() : std::nullopt,
                           *socket_at_path};
  const TrayFilesRepair repair = repair_for(seen);
  if (repair.take_lock_again) {
    const Retaken retaken = take_lock_again();
    if (retaken == Retaken::Quitting) {
      return false;
    }
    if (retaken == Retaken::No) {
      return true;
    }
  }
  if (repair.listen_again) {
    listen_again();
  }
  return true;
}

TrayFilesKeeper::Retaken TrayFilesKeeper::take_lock_again() {
  auto again = take_tray_lock_again(m_user_dir);
  if (!again) {
    if (!m_retake_failing) {
      m_hooks.log("tray.lock was removed or replaced and cannot be taken again: " + again.error());
      m_retake_failing = true;
    }
    return Retaken::No;
  }
  m_retake_failing = false;
  std::optional<TrayLock>& fresh = *again;
  if (!fresh) {
    // That tray listens at tray.socket, which this one must leave to it.
    m_hooks.log("another velto-tray took tray.lock after it was removed: quitting");
    m_hooks.quit();
    return Retaken::Quitting;
  }
  m_lock.emplace(std::move(*fresh));
  m_hooks.log("tray.lock was removed or replaced: this tray holds a new one");
  return Retaken::Yes;
}

void TrayFilesKeeper::listen_again() {
  m_hooks.log("tray.socket was removed or replaced: listening for window requests there again");
  // The old listener first: a launch meanwhile finds nobody there and tries again within moments.
  m_listener.reset();
  m_listener = m_hooks.listen();
}

} // namespace app
