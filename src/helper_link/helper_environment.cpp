#include "helper_link/helper_environment.hpp"

#include <cstdlib>

namespace helper_link {

namespace {

// The engine reads extra switches, separated by spaces, from this variable.
constexpr std::string_view k_engine_switches = "QTWEBENGINE_CHROMIUM_FLAGS";

// The engine keeps a second zygote, outside the sandbox, for helpers this window never starts.
constexpr std::string_view k_switches_always = "--no-unsandboxed-zygote";
// Software drawing in the engine, with no GPU process work and no OpenGL.
constexpr std::string_view k_switches_without_gpu = "--disable-gpu --disable-gpu-compositing";

// glibc gives each thread that meets contention an allocation area of its own and raises its
// threshold for mapping large blocks as they are freed: the engine's many threads then hold memory
// they no longer use. Two areas and a fixed threshold cost the window nothing measurable in speed.
constexpr std::pair<std::string_view, std::string_view> k_allocator[] = {
    {"MALLOC_ARENA_MAX", "2"},
    {"MALLOC_MMAP_THRESHOLD_", "131072"},
};

// Qt Quick, which the web view draws through, in software; and no OpenGL loaded for X windows.
constexpr std::pair<std::string_view, std::string_view> k_toolkit_without_gpu[] = {
    {"QT_QUICK_BACKEND", "software"},
    {"QT_XCB_GL_INTEGRATION", "none"},
};

} // namespace

std::optional<std::string> own_variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

std::vector<std::pair<std::string, std::string>> helper_environment(const HelperSurroundings& surroundings) {
  std::vector<std::pair<std::string, std::string>> result;
  const auto set_unless_set = [&](std::string_view name, std::string_view value) {
    if (!surroundings.variable(name)) {
      result.emplace_back(name, value);
    }
  };
  for (const auto& [name, value] : k_allocator) {
    set_unless_set(name, value);
  }
  std::string switches(k_switches_always);
  // A person who chose how Qt Quick draws (QT_QUICK_BACKEND=rhi for OpenGL) chose for the engine too.
  if (!surroundings.gpu_usable && !surroundings.variable("QT_QUICK_BACKEND")) {
    for (const auto& [name, value] : k_toolkit_without_gpu) {
      set_unless_set(name, value);
    }
    switches += ' ';
    switches += k_switches_without_gpu;
  }
  // The person's own switches come last: where a switch is given twice, the engine takes the last.
  if (const auto own = surroundings.variable(k_engine_switches); own && !own->empty()) {
    switches += ' ';
    switches += *own;
  }
  result.emplace_back(k_engine_switches, std::move(switches));
  return result;
}

} // namespace helper_link
