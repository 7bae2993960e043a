#pragma once
// Opening a root's server page in the browser, signed in when the daemon gives a sign-in link.

#include "platform/tools.hpp"
#include "status/hub.hpp"
#include "status/root_view.hpp"
#include "util/result.hpp"

#include <chrono>
#include <string_view>

namespace actions {

// How long the daemon may take to give a sign-in link.
inline constexpr std::chrono::milliseconds k_sign_in_link_timeout{20000};

// Opens the server's page: signed in through the daemon's link, else the plain address (the
// registry's server, or the answering daemon's) with a notice posted on `hub` saying why. Fails with
// "this root names no server" before asking the daemon when no address is known.
util::Result<void> open_server(const status::RootView& root, status::Hub& hub,
                               const platform::ToolPaths& tools = {},
                               std::chrono::milliseconds timeout = k_sign_in_link_timeout);
util::Result<void> open_server(status::Hub& hub, std::string_view root_id,
                               const platform::ToolPaths& tools = {},
                               std::chrono::milliseconds timeout = k_sign_in_link_timeout);

// Opens an address that begins with "https://" or "http://" in the default browser; "not a web
// address: {}" otherwise.
util::Result<void> open_web_address(std::string_view address, const platform::ToolPaths& tools = {});

} // namespace actions
