#pragma once
// What the toolkit may print on standard error, which desktop sessions keep in their logs: its
// warnings, not its informational lines (Qt WebEngine's block about graphics contexts at every window,
// say). Set as the program's own filter rules, so the person's QT_LOGGING_RULES, applied after them,
// still turns any category back on.

namespace shell {

inline constexpr const char* k_toolkit_log_rules = "qt.*.info=false";

} // namespace shell
