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

util::Result<VeltoShellRun> load_shell_near(const std::filesystem::path& program) {
  std::vector<std::filesystem::path> install_folders{"lib/velto-tray"};
  if (const std::string architecture = VELTO_LIBRARY_ARCHITECTURE; !architecture.empty()) {
    install_folders.push_back(std::filesystem::path("lib") / architecture / "velto-tray");
  }
  const auto found = platform::find_installed_file(program, k_shell_library_name, install_folders,
                                                   "the tray's shell library");
  if (!found) {
    return found.failure();
  }
  // Kept open for the rest of the process: the event loop runs in it until the end.
  void* library = ::dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // The loader's text names the file already.
    return util::fail("cannot load the tray's shell library: " + loader_error());
  }
  ::dlerror();
  void* entry = ::dlsym(library, k_velto_shell_entry);
  if (entry == nullptr) {
    return util::fail("the tray's shell library " + found->string() + " has no " + k_velto_shell_entry +
                      ": " + loader_error());
  }
  return reinterpret_cast<VeltoShellRun>(entry);
}

util::Result<VeltoShellRun> load_shell() {
  util::Result<std::filesystem::path> program = platform::program_path();
  if (!program) {
    return util::fail("cannot find this program's own file: " + program.error());
  }
  return load_shell_near(*program);
}

} // namespace app
