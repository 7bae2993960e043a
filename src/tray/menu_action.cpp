#include "tray/menu_action.hpp"

#include <charconv>
#include <optional>

namespace tray {
namespace {

template <typename Number> std::optional<Number> decimal(std::string_view text) {
  Number value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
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

MenuAction parse_menu_action(std::string_view id) {
  const auto colon = id.find(':');
  const std::string_view kind = id.substr(0, colon);
  const std::string_view rest = colon == std::string_view::npos ? std::string_view{} : id.substr(colon + 1);
  if (kind == "settings" || kind == "problems" || kind == "conflicts" || kind == "deleted") {
    MenuAction action;
    action.kind = ActionKind::OpenTab;
    action.tab = kind;
    return action;
  }
  if (kind == "quit") {
    return MenuAction{ActionKind::Quit, {}, {}, 0, 0};
  }
  if (kind == "pause") {
    return for_root(ActionKind::Pause, rest);
  }
  if (kind == "resume") {
    return for_root(ActionKind::Resume, rest);
  }
  if (kind == "sync") {
    return for_root(ActionKind::Sync, rest);
  }
  if (kind == "folder") {
    return for_root(ActionKind::Folder, rest);
  }
  if (kind == "web") {
    return for_root(ActionKind::Web, rest);
  }
  if (kind == "recent") {
    return recent_action(rest);
  }
  return {};
}

} // namespace tray
