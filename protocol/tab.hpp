#pragma once
// The window's six tabs, and the one table of their names: the command line (`--open TAB`), a later
// launch's request ("open TAB"), the menu's ids, the notifications and the hub's tab request name
// them so. The build reads k_tab_names from this file (CMake, by its text) and writes from it the
// page's module `tabs.js` and the list the shell's completion offers: keep it one initialiser of
// quoted lower-case names.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace protocol {

// In the order the window shows them.
enum class Tab { Status, Recent, Problems, Conflicts, Deleted, Settings };

// Each tab's name, in the order of the enumerators.
inline constexpr std::array<std::string_view, 6> k_tab_names = {"status",    "recent",  "problems",
                                                                "conflicts", "deleted", "settings"};
static_assert(k_tab_names.size() == static_cast<std::size_t>(Tab::Settings) + 1);

std::string_view tab_name(Tab tab);

// The tab a whole, exact name (lower case, nothing around it) names; none for any other text.
std::optional<Tab> parse_tab(std::string_view name);

} // namespace protocol
