#pragma once
// Reading a host command's call: its name among the known commands and each of its arguments by
// key and JSON type, all before any of the command's work runs.

#include "protocol/messages.hpp"
#include "settings/settings.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace commands {

enum class Command {
  Snapshot,
  Act,
  OpenFolder,
  OpenServer,
  ShowChange,
  CopyChangePath,
  Forget,
  Conflict,
  RefreshConflicts,
  Deleted,
  Undelete,
  SetClock,
  SetLogin,
  SetNotify,
  SetUpdatePolicy,
  UpdateNow,
  CloseWindow,
};

// A command with its arguments read; members the command takes no argument for keep their defaults.
struct Call {
  Command command = Command::Snapshot;
  std::string root_id;   // `rootId`
  std::string what;      // `what`, checked by the command itself
  std::string path;      // `path`, relative to the root
  std::uint64_t seq = 0; // `seq`
  std::uint32_t days = 0;
  std::vector<std::string> ids;
  settings::Clock clock = settings::Clock::H24;
  bool on = false;
  protocol::Policy policy = protocol::Policy::Auto;
};

// The command called `name` (exact, case-sensitive) with its arguments from `arguments`, a JSON object
// (null stands for no arguments; keys the command does not take are ignored). Fails with
// "no such command: {name}", "invalid arguments for `{name}`: expected an object",
// "missing argument `{key}`", "invalid type for argument `{key}`: expected …" or
// "invalid value for argument `{key}`: expected …".
util::Result<Call> read_call(std::string_view name, const util::Json& arguments);

// Whether the command called `name` may wait on a daemon's answer (up to its time-out, or a daemon
// that never answers). Those run apart from the others, so that a page's snapshot never waits
// behind them. False for a name that is no command: it fails at once.
bool waits_on_daemons(std::string_view name);

} // namespace commands
