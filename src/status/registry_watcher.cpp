// The registry watcher: the roots follow roots.json, keyed by root id, each new root getting a
// subscriber of its own and each removed root's subscriber told to end. It sleeps until the user
// directory shows roots.json replaced or written, and polls where the directory cannot be watched.

#include "i18n/translate.hpp"
#include "platform/folder_watch.hpp"
#include "protocol/local.hpp"
#include "registry/registry.hpp"
#include "status/folder_check.hpp"
#include "status/hub.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace status {
namespace {

struct RegistryRead {
  std::optional<std::filesystem::path> path;
  util::Result<registry::Registry> registry;
};

RegistryRead read_registry_file() {
  const auto dir = protocol::user_dir();
  if (!dir) {
    return {std::nullopt, util::fail(i18n::tr("no home directory to find the registry in"))};
  }
  std::filesystem::path path = *dir / "roots.json";
  auto registry = registry::load(path);
  return {std::move(path), std::move(registry)};
}

// The registry with each root id's later entries left out, and the ids that had them, in order.
std::vector<std::string> drop_repeated_ids(registry::Registry& registry) {
  std::vector<std::string> seen;
  std::vector<std::string> repeated;
  std::erase_if(registry.roots, [&](const registry::RootEntry& entry) {
    if (std::find(seen.begin(), seen.end(), entry.root_id) == seen.end()) {
      seen.push_back(entry.root_id);
      return false;
    }
    if (std::find(repeated.begin(), repeated.end(), entry.root_id) == repeated.end()) {
      repeated.push_back(entry.root_id);
    }
    return true;
  });
  return repeated;
}

bool lists(const registry::Registry& registry, const std::string& root_id) {
  return std::any_of(registry.roots.begin(), registry.roots.end(),
                     [&](const registry::RootEntry& entry) { return entry.root_id == root_id; });
}

// A watch on the user directory for roots.json and the daemons' sockets; none where the system
// cannot watch it.
std::unique_ptr<platform::FolderWatch> watch_user_dir() {
  const auto dir = protocol::user_dir();
  if (!dir) {
    return nullptr;
  }
  auto opened = platform::FolderWatch::open(*dir, {"roots.json"}, protocol::socket_file_name(""));
  return opened ? std::move(*opened) : nullptr;
}

// Whether roots.json is a symbolic link: its watch then follows one target, and must be made again
// when another takes its place.
bool registry_is_link() {
  const auto dir = protocol::user_dir();
  std::error_code error;
  return dir && std::filesystem::is_symlink(*dir / "roots.json", error);
}

} // namespace

void Hub::watch_registry() {
  std::unique_ptr<platform::FolderWatch> watch;
  bool read = true;
  for (;;) {
    // The watch is made before the read, so that a change made while reading wakes the next wait.
    if (!watch) {
      watch = watch_user_dir();
      if (watch && !m_threads.watch(*watch)) {
        return;
      }
      m_threads.set_sockets_watched(watch != nullptr);
    }
    if (read) {
      read_registry();
      m_threads.reap();
    }
    if (!watch) {
      // No folder, no watches left, or a file system without change events: poll, and try to watch
      // again at each tick.
      if (!m_threads.sleep_for(m_timings.registry_interval)) {
        return;
      }
      continue;
    }
    const platform::FolderWatch::Wake wake = watch->wait(m_timings.registry_safety_interval);
    if (wake == platform::FolderWatch::Wake::Stopped) {
      m_threads.unwatch(*watch);
      return;
    }
    const auto& changes = watch->changes();
    const bool registry_changed =
        std::find(changes.names.begin(), changes.names.end(), "roots.json") != changes.names.end();
    read = wake != platform::FolderWatch::Wake::Changed || changes.unknown || registry_changed;
    if (changes.unknown) {
      m_threads.every_socket_changed();
    }
    for (const auto& name : changes.names) {
      if (name != "roots.json") {
        m_threads.socket_changed(name);
      }
    }
    if (wake == platform::FolderWatch::Wake::Lost || (registry_changed && registry_is_link())) {
      m_threads.unwatch(*watch);
      watch.reset();
    }
  }
}

void Hub::read_registry() {
  RegistryRead read = read_registry_file();
  // Two entries with one id would take turns replacing the root's view on every pass.
  std::vector<std::string> repeated;
  if (read.registry) {
    repeated = drop_repeated_ids(*read.registry);
  }

  // The folders of roots whose daemons do not answer are looked at again on every read, so that a
  // disk unmounted or a folder moved while its daemon is stopped shows by the next read at the latest.
  std::vector<CheckedFolder> folders;
  if (read.registry) {
    folders = check_failed_folders(*read.registry);
  }

  const std::string registry_text = read.path ? util::path_text(*read.path) : std::string("the registry");
  std::vector<std::string> newly_repeated;
  std::vector<std::pair<std::string, KeepRunning>> to_start;
  {
    const std::lock_guard lock(m_mutex);
    bool changed = false;
    if (read.path != m_contents.registry_path) {
      m_contents.registry_path = std::move(read.path);
      changed = true;
    }
    if (!read.registry) {
      if (m_contents.registry_error != read.registry.error()) {
        m_contents.registry_error = read.registry.error();
        changed = true;
      }
    } else {
      if (m_contents.registry_error) {
        m_contents.registry_error.reset();
        changed = true;
      }
      for (const auto& root_id : repeated) {
        if (std::find(m_repeated_ids.begin(), m_repeated_ids.end(), root_id) == m_repeated_ids.end()) {
          newly_repeated.push_back(root_id);
        }
      }
      m_repeated_ids = repeated;
      const registry::Registry& registry = *read.registry;
      const auto removed =
          std::remove_if(m_contents.roots.begin(), m_contents.roots.end(), [&](const RootView& view) {
            if (lists(registry, view.entry.root_id)) {
              return false;
            }
            view.keep_running->store(false);
            return true;
          });
      if (removed != m_contents.roots.end()) {
        m_contents.roots.erase(removed, m_contents.roots.end());
        changed = true;
        // Their subscribers may be waiting for a socket: they end now.
        m_threads.wake_all();
      }
      for (const registry::RootEntry& entry : registry.roots) {
        RootView* const view = view_locked(entry.root_id);
        if (view == nullptr) {
          RootView& added = m_contents.roots.emplace_back();
          added.entry = entry;
          to_start.emplace_back(entry.root_id, added.keep_running);
          changed = true;
        } else if (!(view->entry == entry)) {
          // Paths compare as paths, so a trailing or doubled separator is no change.
          view->entry = entry;
          changed = true;
        }
      }
      for (CheckedFolder& folder : folders) {
        // A check made for another entry or state than the root has now is not its check.
        RootView* const view = view_locked(folder.entry.root_id);
        if (view != nullptr && is_failure(view->state) && view->entry == folder.entry &&
            view->folder_problem != folder.problem) {
          view->folder_problem = std::move(folder.problem);
          changed = true;
        }
      }
    }
    if (changed) {
      changed_locked();
    }
  }

  if (m_log) {
    for (const auto& root_id : newly_repeated) {
      std::string line = registry_text;
      line += " lists the root " + root_id +
              " more than once: its first entry counts and the others are left out";
      m_log(line);
    }
  }
  for (auto& [id, running] : to_start) {
    m_threads.spawn([this, root_id = std::move(id), keep_running = std::move(running)] {
      run_subscriber(root_id, keep_running);
    });
  }
}

std::vector<Hub::CheckedFolder> Hub::check_failed_folders(const registry::Registry& registry) {
  std::vector<registry::RootEntry> failed;
  {
    const std::lock_guard lock(m_mutex);
    for (const registry::RootEntry& entry : registry.roots) {
      const RootView* const view = view_locked(entry.root_id);
      if (view != nullptr && is_failure(view->state)) {
        // The entry the view keeps when the new one is the same, so that the check's text is its own.
        failed.push_back(view->entry == entry ? view->entry : entry);
      }
    }
  }
  std::vector<CheckedFolder> checked;
  checked.reserve(failed.size());
  for (registry::RootEntry& entry : failed) {
    std::optional<Problem> problem = folder_check(entry);
    checked.push_back({std::move(entry), std::move(problem)});
  }
  return checked;
}

} // namespace status
