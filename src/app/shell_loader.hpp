#pragma once
// Finds and opens the Qt shell library (libvelto-shell.so), so that only tray mode ever loads Qt.

#include "shell_api/shell_api.hpp"
#include "util/result.hpp"

#include <filesystem>
#include <vector>

namespace app {

inline constexpr const char* k_shell_library_name = "libvelto-shell.so";

// Opens the library of the program at `program` and gives its entry point. It is looked for next to
// the program (the build tree), then where `cmake --install` puts it: ../lib/velto-tray and
// ../lib/<multiarch>/velto-tray. The failure names the library and says why (the loader's own
// words), or where it was looked for.
util::Result<VeltoShellRun> load_shell_near(const std::filesystem::path& program);

// load_shell_near for this running program's own file.
util::Result<VeltoShellRun> load_shell();

} // namespace app
