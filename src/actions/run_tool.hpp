#pragma once
// Running a system tool by its full path and turning its failure into a sentence that names it.

#include "platform/tools.hpp"
#include "util/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace actions {

// Starts the program without a shell (standard input from nothing, standard output discarded) and
// waits for it. Fails with "cannot run {}: {}" when it cannot be started and "{} failed: {}" with its
// standard error when it ends with another status than 0 or by a signal.
util::Result<void> run_tool(const std::filesystem::path& program, const std::vector<std::string>& arguments);
util::Result<void> run_tool(const platform::ToolCall& call);

// How a tool's run ended, as run_tool judges it: "cannot run {}: {}", "{} did not finish: {}",
// "{} failed: {}" with its trimmed standard error, or success. `name` is the tool's path as shown.
util::Result<void> judge_outcome(const std::string& name, const platform::ProgramOutcome& outcome);

// The program's path as it appears in a sentence.
std::string tool_name(const std::filesystem::path& program);

// What a tool wrote to standard error, for a sentence: UTF-8 with U+FFFD in place of each invalid
// sequence, Unicode white space trimmed from both ends.
std::string tool_error_text(std::string_view error_output);

} // namespace actions
