#pragma once
// What the main thread and the refresher share about the menu: whether one is open, the alternate
// flag of the last chosen item, a rebuild that waits for the menu to close, the menu sequence, and
// the recent items of the last two menus built. The flags and counters are atomics; the remembered
// lists have a mutex of their own.

#include "protocol/messages.hpp"
#include "tray/menu_model.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tray {

// A menu that never reported closing stops counting as open after this many seconds.
inline constexpr protocol::Time k_menu_open_limit = 600;

class MenuState {
public:
  explicit MenuState(protocol::Time open_limit = k_menu_open_limit);

  // The menu opened at `now`: open since now (at least 1), or since earlier when it was open already
  // (a host may say so twice: the D-Bus menu's AboutToShow and its "opened" event).
  void menu_shown(protocol::Time now);
  // The menu closed: not open, whatever came before. There is one menu, and the hosts' events for it
  // come in no fixed number or order, so they are not counted.
  void menu_hidden();
  // A menu opened less than the open limit ago and has not closed.
  bool is_open(protocol::Time now) const;
  // When the menu open at `now` stops counting as open, by the limit; none when none is open then.
  std::optional<protocol::Time> open_until(protocol::Time now) const;

  // Whether the last item was chosen with Control or Alt held (or a right click).
  void set_alternate(bool alternate);
  bool alternate() const;

  // A model arrived while a menu was open: the refresher should send the next one again.
  void defer_rebuild();
  // Whether a rebuild was deferred since the last call; clears the flag.
  bool take_rebuild_deferred();

  // The sequence number of the next menu built (1 for the first).
  std::uint64_t next_sequence();

  // Keeps the recent items of the menu with `sequence`, forgetting all but the last two menus.
  void remember(std::uint64_t sequence, std::vector<RecentItem> items);
  // The item at `index` of a remembered menu; none for a menu no longer remembered or no such item.
  std::optional<RecentItem> find(std::uint64_t sequence, std::size_t index) const;

private:
  const protocol::Time m_open_limit;
  std::atomic<protocol::Time> m_open_since{0};
  std::atomic<bool> m_alternate{false};
  std::atomic<bool> m_rebuild_deferred{false};
  std::atomic<std::uint64_t> m_sequence{0};

  mutable std::mutex m_remembered_mutex;
  std::deque<std::pair<std::uint64_t, std::vector<RecentItem>>> m_remembered;
};

} // namespace tray
