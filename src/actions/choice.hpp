#pragma once
// What a person chose, in the tray's menu or in the window, that acts on a root or on one of its
// changed items. A choice runs the same way wherever it was made: an action is added here once, and
// the menu and the window's commands each only say which choice they mean and how to present a failure.

#include "daemon_link/link.hpp"
#include "platform/tools.hpp"
#include "status/hub.hpp"
#include "util/result.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace actions {

// Orders the root's daemon carries out and answers with Done.
enum class DaemonOrder { SyncNow, Pause, Resume };
struct OrderDaemon {
  std::string root_id;
  DaemonOrder order = DaemonOrder::SyncNow;
};
struct OpenRootFolder {
  std::string root_id;
};
struct OpenRootServer {
  std::string root_id;
};
// A changed item by its path inside the root (the window's rows)…
struct ShowChange {
  std::string root_id;
  std::string relative;
};
struct CopyChangePath {
  std::string root_id;
  std::string relative;
};
// …or by its full path, known already (the menu's recent items).
struct ShowItem {
  std::filesystem::path root_path;
  std::filesystem::path full_path;
};
struct CopyItemPath {
  std::filesystem::path full_path;
};

using Choice = std::variant<OrderDaemon, OpenRootFolder, OpenRootServer, ShowChange, CopyChangePath, ShowItem,
                            CopyItemPath>;

struct ChoiceContext {
  // Where roots are looked up; without one, the choices that name a root by its id fail.
  status::Hub* hub = nullptr;
  platform::ToolPaths tools;
  // The limit of one exchange with a daemon for an order.
  std::chrono::milliseconds ask_timeout = daemon_link::k_ask_done_timeout;
};

// The failure of a choice that needs the hub when there is none.
inline constexpr const char* k_no_hub = "the hub starts before the window";

// Carries the choice out and waits for it to end. Gives the text the action has to tell (the path a
// copy put on the clipboard), none for the others; or why it failed, in the action's own words (a
// daemon's refusal in the daemon's).
util::Result<std::optional<std::string>> carry_out(const Choice& choice, const ChoiceContext& context);

} // namespace actions
