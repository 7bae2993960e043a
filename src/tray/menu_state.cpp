#include "tray/menu_state.hpp"

#include <algorithm>

namespace tray {
namespace {
constexpr std::size_t k_menus_remembered = 2;
} // namespace

MenuState::MenuState(protocol::Time open_limit) : m_open_limit(open_limit) {}

void MenuState::menu_shown(protocol::Time now) {
  protocol::Time closed = 0;
  m_open_since.compare_exchange_strong(closed, std::max<protocol::Time>(now, 1));
}

void MenuState::menu_hidden() {
  m_open_since.store(0);
}

bool MenuState::is_open(protocol::Time now) const {
  return open_until(now).has_value();
}

std::optional<protocol::Time> MenuState::open_until(protocol::Time now) const {
  const protocol::Time since = m_open_since.load();
  if (since == 0 || now - since >= m_open_limit) {
    return std::nullopt;
  }
  return since + m_open_limit;
}

void MenuState::set_alternate(bool alternate) {
  m_alternate.store(alternate);
}

bool MenuState::alternate() const {
  return m_alternate.load();
}

void MenuState::defer_rebuild() {
  m_rebuild_deferred.store(true);
}

bool MenuState::take_rebuild_deferred() {
  return m_rebuild_deferred.exchange(false);
}

std::uint64_t MenuState::next_sequence() {
  return m_sequence.fetch_add(1) + 1;
}

void MenuState::remember(std::uint64_t sequence, std::vector<RecentItem> items) {
  const std::lock_guard lock(m_remembered_mutex);
  m_remembered.emplace_back(sequence, std::move(items));
  while (m_remembered.size() > k_menus_remembered) {
    m_remembered.pop_front();
  }
}

std::optional<RecentItem> MenuState::find(std::uint64_t sequence, std::size_t index) const {
  const std::lock_guard lock(m_remembered_mutex);
  for (const auto& [remembered_sequence, items] : m_remembered) {
    if (remembered_sequence == sequence) {
      return index < items.size() ? std::optional<RecentItem>(items[index]) : std::nullopt;
    }
  }
  return std::nullopt;
}

} // namespace tray
