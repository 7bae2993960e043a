#include "protocol/tab.hpp"

namespace protocol {

std::string_view tab_name(Tab tab) {
  return k_tab_names[static_cast<std::size_t>(tab)];
}

std::optional<Tab> parse_tab(std::string_view name) {
  for (std::size_t index = 0; index < k_tab_names.size(); ++index) {
    if (k_tab_names[index] == name) {
      return static_cast<Tab>(index);
    }
  }
  return std::nullopt;
}

} // namespace protocol
