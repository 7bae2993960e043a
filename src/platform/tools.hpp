#pragma once
// The system tools that open folders, files and web addresses, show an item in the file manager and
// set the clipboard: which program does each job here, and running one as a child process.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Where the tools are. The defaults are the system's own; tests point them at stand-ins.
struct ToolPaths {
  // Opens a folder, a file or a web address with the desktop's choice of program.
  std::filesystem::path opener = "/usr/bin/xdg-open";
  // Sends the call that asks the file manager to show an item.
  std::filesystem::path message_bus_send = "/usr/bin/dbus-send";
  // Sets the clipboard from standard input in a Wayland session.
  std::filesystem::path wayland_clipboard = "/usr/bin/wl-copy";
  // Sets the clipboard from standard input under X11.
  std::filesystem::path x11_clipboard = "/usr/bin/xclip";
};

// A program by its full path and the arguments after its own name.
struct ToolCall {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  bool operator==(const ToolCall&) const = default;
};

// Opens a folder or file in the program the desktop picks for it.
ToolCall open_item_call(const ToolPaths& tools, const std::filesystem::path& item);

// Opens a web address in the default browser.
ToolCall open_address_call(const ToolPaths& tools, std::string_view address);

// Shows an item selected in the file manager: the calls to try in order until one succeeds. When no
// file manager takes the first, the next opens the item's folder instead.
std::vector<ToolCall> reveal_calls(const ToolPaths& tools, const std::filesystem::path& item);

// Sets the clipboard to what is written on the call's standard input (the Wayland tool when the
// session has a Wayland display, else the X11 one).
ToolCall clipboard_call(const ToolPaths& tools);

// A path as a file:// address, every byte other than letters, digits, "-._~" and "/" percent-encoded.
std::string file_address(const std::filesystem::path& path);

// What became of a program run by run_program. Each stage happens only when the one before it did.
struct ProgramOutcome {
  // The system error number when the program could not be started; 0 when it started.
  int start_error = 0;
  // Bytes of the input the program accepted, and the error number that stopped the writing (0 when
  // all of it was written).
  std::size_t input_written = 0;
  int input_error = 0;
  // The error number when waiting for the program failed; 0 when it ended.
  int wait_error = 0;
  // Ended by itself with status 0.
  bool succeeded = false;
  // Everything it wrote to standard error, as bytes.
  std::string error_output;
};

// Starts the call's program (no shell) with this process's environment plus `extra_environment`
// (name, value) set on top, standard input from `input` (or from nothing when there is none),
// standard output discarded and standard error kept; no other descriptor passes to it. Waits for the
// program's own process only: a child it leaves behind holding its standard error does not hold up
// the return.
ProgramOutcome run_program(const ToolCall& call, std::optional<std::string_view> input = std::nullopt,
                           const std::vector<std::pair<std::string, std::string>>& extra_environment = {});

} // namespace platform
