#include "tray/menu_ids.hpp"

#include <charconv>
#include <optional>

namespace tray {
namespace {

using protocol::Tab;

// The kinds an id starts with, other than the tabs' names.
constexpr std::string_view k_quit = "quit";
constexpr std::string_view k_pause = "pause";
constexpr std::string_view k_resume = "resume";
constexpr std::string_view k_sync = "sync";
constexpr std::string_view k_folder = "folder";
constexpr std::string_view k_web = "web";
constexpr std::string_view k_recent = "recent";
constexpr std::string_view k_line = "line";
// What follows "recent:" in the line of an empty Recent activity submenu.
constexpr std::string_view k_none = "none";

// The tabs the menu has an item for; Status and Recent are reached in the window ("recent" is the
// Recent activity submenu's own kind).
bool opened_from_menu(Tab tab) {
  return tab == Tab::Settings || tab == Tab::Problems || tab == Tab::Conflicts || tab == Tab::Deleted;
}

std::string with_rest(std::string_view kind, std::string_view rest) {
  std::string id(kind);
  id += ':';
  id += rest;
  return id;
}

template <typename Number> std::optional<Number> decimal(std::string_view text) {
  Number value{};
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const auto [stop, error] = std::from_chars(begin, end, value, 10);
  if (text.empty() || error != std::errc{} || stop != end) {
    return std::nullopt;
  }
  return value;
}

MenuAction recent_action(std::string_view rest) {
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) {
    return {};
  }
  const auto sequence = decimal<std::uint64_t>(rest.substr(0, colon));
  const auto index = decimal<std::size_t>(rest.substr(colon + 1));
  if (!sequence.has_value() || !index.has_value()) {
    return {};
  }
  MenuAction action;
  action.kind = ActionKind::Recent;
  action.sequence = *sequence;
  action.index = *index;
  return action;
}

MenuAction for_root(ActionKind kind, std::string_view root_id) {
  MenuAction action;
  action.kind = kind;
  action.root_id = root_id;
  return action;
}

} // namespace

std::string tab_id(Tab tab) {
  return std::string(protocol::tab_name(tab));
}

std::string quit_id() {
  return std::string(k_quit);
}

std::string pause_id(std::string_view root_id) {
  return with_rest(k_pause, root_id);
}

std::string resume_id(std::string_view root_id) {
  return with_rest(k_resume, root_id);
}

std::string sync_id(std::string_view root_id) {
  return with_rest(k_sync, root_id);
}

std::string folder_id(std::string_view root_id) {
  return with_rest(k_folder, root_id);
}

std::string web_id(std::string_view root_id) {
  return with_rest(k_web, root_id);
}

std::string recent_menu_id() {
  return std::string(k_recent);
}

std::string recent_id(std::uint64_t sequence, std::size_t index) {
  return with_rest(k_recent, std::to_string(sequence) + ":" + std::to_string(index));
}

std::string recent_none_id() {
  return with_rest(k_recent, k_none);
}

std::string registry_line_id() {
  return with_rest(k_line, "registry");
}

std::string files_line_id() {
  return with_rest(k_line, "files");
}

std::string root_line_id(std::string_view root_id) {
  return with_rest(k_line, root_id);
}

MenuAction parse_menu_action(std::string_view id) {
  const auto colon = id.find(':');
  const std::string_view kind = id.substr(0, colon);
  const std::string_view rest = colon == std::string_view::npos ? std::string_view{} : id.substr(colon + 1);
  if (const auto tab = protocol::parse_tab(kind); tab && opened_from_menu(*tab)) {
    MenuAction action;
    action.kind = ActionKind::OpenTab;
    action.tab = *tab;
    return action;
  }
  if (kind == k_quit) {
    return MenuAction{ActionKind::Quit, {}, {}, 0, 0};
  }
  if (kind == k_pause) {
    return for_root(ActionKind::Pause, rest);
  }
  if (kind == k_resume) {
    return for_root(ActionKind::Resume, rest);
  }
  if (kind == k_sync) {
    return for_root(ActionKind::Sync, rest);
  }
  if (kind == k_folder) {
    return for_root(ActionKind::Folder, rest);
  }
  if (kind == k_web) {
    return for_root(ActionKind::Web, rest);
  }
  if (kind == k_recent) {
    return recent_action(rest);
  }
  return {};
}

} // namespace tray
