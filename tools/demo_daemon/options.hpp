#pragma once
// The demo daemon's command line: one root folder and the knobs that make it show each condition.

#include "protocol/messages.hpp"
#include "util/result.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace demo {

// A fixed time from now until which changes wait, and why.
struct WaitingOption {
  std::chrono::seconds after{0};
  std::string why;
};

struct Options {
  std::filesystem::path folder;
  std::optional<std::string> state; // "error", "partial" or "paused" (the daemon paused itself)
  std::optional<std::string> detail;
  std::optional<std::string> feed_down;
  std::vector<std::string> skips;
  std::vector<protocol::NotApplied> not_applied; // `since` is filled in when the daemon starts
  std::optional<std::uint64_t> not_applied_count;
  std::optional<WaitingOption> waiting;
  std::string version = VELTO_VERSION;
  std::string server = "https://demo.velto.example";
  std::chrono::milliseconds answer_delay{0};
  std::optional<std::filesystem::path> user_dir; // none: VELTO_USER_DIR or HOME's default
  std::optional<std::string> device_name;        // none: the host name
  std::chrono::milliseconds round_duration{3000};
  std::chrono::milliseconds settle{1000};
  std::optional<std::uint64_t> max_watches;
  bool paused = false; // start as a person's pause leaves it
};

struct ShowHelp {};

using Command = std::variant<Options, ShowHelp>;

// The text --help prints, ending with a newline.
std::string help_text();

// Reads the arguments after the program's path. A failure names the argument at fault.
util::Result<Command> parse_options(const std::vector<std::string>& arguments);

} // namespace demo
