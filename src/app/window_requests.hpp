#pragma once
// The two ways any part of the tray reaches the window: ask for it at a tab, and post a notice.

#include <optional>
#include <string>

namespace app {

// Asks for the window, at `tab` when one is given. For now the request is recorded in the hub,
// where the window finds it when it is built.
void open_window(const std::optional<std::string>& tab);

// Posts a notice for the window's notice bar.
void post_notice(const std::string& text);

} // namespace app
