// The hub's store: copies, waiting for changes, the window's tab and notice, a root's state. The
// threads that fill it live in registry_watcher.cpp, root_subscriber.cpp and conflict_watcher.cpp.

#include "status/hub.hpp"

#include "status/folder_check.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

namespace status {
namespace {

// The `since` of a failure state; none for Connecting and Answered.
const protocol::Time* since_of(const RootState& state) {
  return std::visit(
      [](const auto& variant) -> const protocol::Time* {
        if constexpr (requires { variant.since; }) {
          return &variant.since;
        } else {
          return nullptr;
        }
      },
      state);
}

// The same failure kind with the same message: a repeat of what is stored.
bool same_failure(const RootState& stored, const RootState& next) {
  if (stored.index() != next.index() || since_of(stored) == nullptr) {
    return false;
  }
  return std::visit(
      [&](const auto& variant) {
        using Variant = std::decay_t<decltype(variant)>;
        if constexpr (requires { variant.message; }) {
          return std::get<Variant>(next).message == variant.message;
        } else {
          return false;
        }
      },
      stored);
}

} // namespace

Hub::Hub(HubTimings timings, Clock clock, Log log)
    : m_timings(timings), m_clock(std::move(clock)), m_log(std::move(log)) {}

Hub::~Hub() {
  stop();
}

void Hub::start() {
  m_threads.spawn([this] { watch_registry(); });
  m_threads.spawn([this] { watch_conflicts(); });
}

void Hub::stop() {
  {
    const std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_changed.notify_all();
  }
  m_threads.stop();
}

HubCopy Hub::copy() const {
  const std::lock_guard lock(m_mutex);
  return m_contents;
}

std::uint64_t Hub::wait_for_change(std::uint64_t seen, std::chrono::milliseconds limit) const {
  std::unique_lock lock(m_mutex);
  m_changed.wait_for(lock, limit, [&] { return m_contents.generation != seen; });
  return m_contents.generation;
}

void Hub::wake_readers() {
  const std::lock_guard lock(m_mutex);
  changed_locked();
}

void Hub::set_tab(std::string name) {
  const std::lock_guard lock(m_mutex);
  ++m_contents.tab.sequence;
  m_contents.tab.name = std::move(name);
  changed_locked();
}

void Hub::set_notice(std::string text) {
  const std::lock_guard lock(m_mutex);
  ++m_contents.notice.sequence;
  m_contents.notice.text = std::move(text);
  changed_locked();
}

bool Hub::store_state(const KeepRunning& keep_running, RootState state) {
  // The folder is looked at without the lock, for the entry as it stands; should the registry
  // change that entry meanwhile, the new one is looked at instead.
  for (;;) {
    std::optional<registry::RootEntry> checked;
    std::optional<Problem> folder;
    if (is_failure(state)) {
      checked = entry_of(keep_running);
      if (!checked) {
        return false;
      }
      folder = folder_check(*checked);
    }
    const std::lock_guard lock(m_mutex);
    // The flag is cleared under this lock, so a root removed meanwhile is never written to, nor is a
    // fresh view of the same root that came back later (it has a flag of its own).
    RootView* const view = view_locked(keep_running);
    if (view == nullptr) {
      return false;
    }
    if (checked && !(view->entry == *checked)) {
      continue;
    }
    if (same_failure(view->state, state)) {
      const protocol::Time since = *since_of(view->state);
      std::visit(
          [&](auto& variant) {
            if constexpr (requires { variant.since; }) {
              variant.since = since;
            }
          },
          state);
      // A daemon that is still not there, retried: nothing anyone shows changed, so nobody wakes. With
      // many stopped daemons the sleeping tray would otherwise wake at each retry of each.
      if (view->state == state && view->folder_problem == folder) {
        return true;
      }
    }
    view->state = std::move(state);
    view->folder_problem = std::move(folder);
    changed_locked();
    return true;
  }
}

std::optional<registry::RootEntry> Hub::entry_of(const KeepRunning& keep_running) {
  const std::lock_guard lock(m_mutex);
  const RootView* const view = view_locked(keep_running);
  return view == nullptr ? std::nullopt : std::optional(view->entry);
}

RootView* Hub::view_locked(const KeepRunning& keep_running) {
  if (!keep_running->load()) {
    return nullptr;
  }
  const auto view =
      std::find_if(m_contents.roots.begin(), m_contents.roots.end(),
                   [&](const RootView& candidate) { return candidate.keep_running == keep_running; });
  return view == m_contents.roots.end() ? nullptr : &*view;
}

RootView* Hub::view_locked(std::string_view root_id) {
  const auto view =
      std::find_if(m_contents.roots.begin(), m_contents.roots.end(),
                   [&](const RootView& candidate) { return candidate.entry.root_id == root_id; });
  return view == m_contents.roots.end() ? nullptr : &*view;
}

void Hub::changed_locked() {
  ++m_contents.generation;
  m_changed.notify_all();
}

} // namespace status
