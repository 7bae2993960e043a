#pragma once
// The window's host commands: one dispatcher from a command's name and its JSON arguments to its
// result. A name it does not know, or arguments missing or of the wrong JSON type, are refused before
// any of the command's own work runs. Runs on a worker thread, never on the user-interface thread.

#include "commands/call.hpp"
#include "platform/tools.hpp"
#include "status/hub.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace commands {

// A command's answer as compact JSON text (null, a JSON string or a JSON object), valid UTF-8; or
// the failure text to show.
using Answer = util::Result<std::string>;

// What the commands reach beyond their arguments.
struct CommandContext {
  status::Hub* hub = nullptr;
  platform::ToolPaths tools;
  // Closes the window that called; the failure is the shell's error.
  std::function<util::Result<void>()> close_window;
  // The limit of one exchange with a daemon for `act`.
  std::chrono::milliseconds act_timeout = std::chrono::seconds(10);
};

// Runs the command `name` with `arguments` (a JSON object) and gives its answer: read_call first,
// then run_call. Every text in the answer, failure texts included, is valid UTF-8. Never throws.
Answer dispatch(std::string_view name, const util::Json& arguments, const CommandContext& context);

// Runs a call that read_call has accepted. Waits for daemons and tools as the command needs.
Answer run_call(const Call& call, const CommandContext& context);

} // namespace commands
