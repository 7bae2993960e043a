#pragma once
// Ending the process on an impossible internal state. Nothing a daemon sends and no file's content
// may lead here.

#include <string_view>

namespace status {

// Writes "velto-tray: {message}" to standard error and aborts.
[[noreturn]] void stop_process(std::string_view message);

} // namespace status
