#pragma once
// Answers one request from the tray, other than subscribe, which the connection keeps open.

#include "demo_daemon/state.hpp"
#include "demo_daemon/store.hpp"
#include "protocol/messages.hpp"

#include <filesystem>
#include <string>

namespace demo {

// What the answers draw on; it lives as long as the daemon.
struct Daemon {
  DaemonState& state;
  Store& store;
  std::filesystem::path root;
  std::filesystem::path user_dir;
  std::string server;
  std::string version;
};

// The reply to a request; every refusal is an Error reply with a sentence for the person.
protocol::Reply answer(const protocol::Request& request, Daemon& daemon);

} // namespace demo
