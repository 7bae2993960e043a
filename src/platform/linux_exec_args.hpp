#pragma once
// What starting a program needs on Linux: its environment and argument arrays. Private to the
// platform's Linux sources.

#include <string>
#include <utility>
#include <vector>

namespace platform::linux_exec {

// This process's environment with each `extra` variable set to its value (replacing any it had).
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& extra);

// The strings as a null-terminated array of pointers for exec; valid while `strings` is unchanged.
std::vector<char*> pointers_to(std::vector<std::string>& strings);

} // namespace platform::linux_exec
