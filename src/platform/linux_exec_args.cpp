#include "platform/linux_exec_args.hpp"

#include <string_view>
#include <unistd.h>
#include <utility>

namespace platform::linux_exec {

std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> result;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    bool replaced = false;
    for (const auto& [name, value] : extra) {
      replaced = replaced || (variable.size() > name.size() && variable.starts_with(name) &&
                              variable[name.size()] == '=');
    }
    if (!replaced) {
      result.emplace_back(variable);
    }
  }
  for (const auto& [name, value] : extra) {
    std::string assignment = name;
    assignment += '=';
    assignment += value;
    result.push_back(std::move(assignment));
  }
  return result;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> result;
  result.reserve(strings.size() + 1);
  for (auto& text : strings) {
    result.push_back(text.data());
  }
  result.push_back(nullptr);
  return result;
}

} // namespace platform::linux_exec
