#include "app/shell_loader.hpp"

#include "platform/platform.hpp"

#include <dlfcn.h>
#include <string>
#include <system_error>

// The multiarch folder name (x86_64-linux-gnu) the install may use under lib/; the build passes
// CMake's CMAKE_LIBRARY_ARCHITECTURE when it knows one.
#ifndef VELTO_LIBRARY_ARCHITECTURE
#define VELTO_LIBRARY_ARCHITECTURE ""
#endif

namespace app {
namespace {

std::string loader_error() {
  const char* text = ::dlerror();
  return text != nullptr ? std::string(text) : std::string("unknown failure");
}

} // namespace

std::vector<std::filesystem::path> shell_library_candidates(const std::filesystem::path& program) {
  const std::filesystem::path folder = program.parent_path();
  const std::filesystem::path lib = folder.parent_path() / "lib";
  std::vector<std::filesystem::path> candidates{folder / k_shell_library_name,
                                                lib / "velto-tray" / k_shell_library_name};
  if (const std::string architecture = VELTO_LIBRARY_ARCHITECTURE; !architecture.empty()) {
    candidates.push_back(lib / architecture / "velto-tray" / k_shell_library_name);
  }
  return candidates;
}

util::Result<VeltoShellRun> load_shell_near(const std::filesystem::path& program) {
  const std::vector<std::filesystem::path> candidates = shell_library_candidates(program);
  for (const std::filesystem::path& candidate : candidates) {
    std::error_code error;
    if (!std::filesystem::exists(candidate, error)) {
      continue;
    }
    // Kept open for the rest of the process: the event loop runs in it until the end.
    void* library = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      // The loader's text names the file already.
      return util::fail("cannot load the tray's shell library: " + loader_error());
    }
    ::dlerror();
    void* entry = ::dlsym(library, k_velto_shell_entry);
    if (entry == nullptr) {
      return util::fail("the tray's shell library " + candidate.string() + " has no " + k_velto_shell_entry +
                        ": " + loader_error());
    }
    return reinterpret_cast<VeltoShellRun>(entry);
  }
  std::string tried;
  for (const std::filesystem::path& candidate : candidates) {
    tried += (tried.empty() ? "" : ", ") + candidate.string();
  }
  return util::fail("cannot find the tray's shell library " + std::string(k_shell_library_name) +
                    " (looked at " + tried + ")");
}

util::Result<VeltoShellRun> load_shell() {
  util::Result<std::filesystem::path> program = platform::program_path();
  if (!program) {
    return util::fail("cannot find this program's own file: " + program.error());
  }
  return load_shell_near(*program);
}

} // namespace app
